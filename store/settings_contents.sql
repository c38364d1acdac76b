-- Empty clinic details, the clinic's word for the subject code, logo off.
INSERT INTO Theme (Name, Adress, T1, T2, T3, T4, T5, T6, T11, TH, Check1, logo)
VALUES ('', '', '', '', '', '', '', '', 'کد آزمودني', '', 0, NULL);
