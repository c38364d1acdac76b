-- Subject database DBZorv.mdb. Every value is text; rows keep their insertion order (rowid).
CREATE TABLE IDE (
    Code TEXT, FName TEXT, LName TEXT, Sen TEXT, Jens TEXT, Taahol TEXT, Tahsil TEXT,
    "Date" TEXT, "Time" TEXT, "Group" TEXT, Raftar TEXT, Fekr TEXT, Ehsas TEXT
);
CREATE INDEX IDE_Code ON IDE (Code);
-- The directory narrows the list by group and by name at every keystroke.
CREATE INDEX IDE_Group ON IDE ("Group");
CREATE INDEX IDE_FName ON IDE (FName);
CREATE INDEX IDE_LName ON IDE (LName);

CREATE TABLE Answer (
    Code TEXT,
    "1" TEXT, "2" TEXT, "3" TEXT, "4" TEXT, "5" TEXT, "6" TEXT, "7" TEXT, "8" TEXT, "9" TEXT, "10" TEXT,
    "11" TEXT, "12" TEXT, "13" TEXT, "14" TEXT, "15" TEXT, "16" TEXT, "17" TEXT, "18" TEXT, "19" TEXT, "20" TEXT,
    "21" TEXT, "22" TEXT, "23" TEXT, "24" TEXT, "25" TEXT, "26" TEXT, "27" TEXT, "28" TEXT, "29" TEXT, "30" TEXT
);
CREATE INDEX Answer_Code ON Answer (Code);

CREATE TABLE QU (ID TEXT, QUs TEXT);
CREATE INDEX QU_ID ON QU (ID);

CREATE TABLE Theme (tafsir TEXT);
