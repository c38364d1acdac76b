-- Settings database Theme.adz: exactly one record of clinic details and display settings.
CREATE TABLE Theme (
    Name TEXT, Adress TEXT, T1 TEXT, T2 TEXT, T3 TEXT, T4 TEXT, T5 TEXT, T6 TEXT, T11 TEXT, TH TEXT,
    Check1 INTEGER, logo BLOB
);
