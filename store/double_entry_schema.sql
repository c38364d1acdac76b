-- A paper answer sheet keyed twice and checked. Each keying of a sheet: the subject's code, the
-- check it went into (empty while the sheet is not checked), 1 for the keying in the answer sheet
-- and 2 for the second, who keyed it and when (ISO 8601 local time), and its thirty values.
CREATE TABLE IF NOT EXISTS AnswerKeying (
    Code TEXT, CheckKey TEXT, Keying INTEGER, KeyedBy TEXT, KeyedAt TEXT,
    "1" TEXT, "2" TEXT, "3" TEXT, "4" TEXT, "5" TEXT, "6" TEXT, "7" TEXT, "8" TEXT, "9" TEXT, "10" TEXT,
    "11" TEXT, "12" TEXT, "13" TEXT, "14" TEXT, "15" TEXT, "16" TEXT, "17" TEXT, "18" TEXT, "19" TEXT, "20" TEXT,
    "21" TEXT, "22" TEXT, "23" TEXT, "24" TEXT, "25" TEXT, "26" TEXT, "27" TEXT, "28" TEXT, "29" TEXT, "30" TEXT
);
CREATE INDEX IF NOT EXISTS AnswerKeying_Code ON AnswerKeying (Code);
-- One finished check: the sheet's administration number, who resolved it and when, how many items
-- the keyings differed in, and the thirty values that went into the Answer row.
CREATE TABLE IF NOT EXISTS AnswerCheck (
    Code TEXT, CheckKey TEXT, Number INTEGER, CheckedBy TEXT, CheckedAt TEXT, Differing INTEGER,
    "1" TEXT, "2" TEXT, "3" TEXT, "4" TEXT, "5" TEXT, "6" TEXT, "7" TEXT, "8" TEXT, "9" TEXT, "10" TEXT,
    "11" TEXT, "12" TEXT, "13" TEXT, "14" TEXT, "15" TEXT, "16" TEXT, "17" TEXT, "18" TEXT, "19" TEXT, "20" TEXT,
    "21" TEXT, "22" TEXT, "23" TEXT, "24" TEXT, "25" TEXT, "26" TEXT, "27" TEXT, "28" TEXT, "29" TEXT, "30" TEXT
);
CREATE INDEX IF NOT EXISTS AnswerCheck_Code ON AnswerCheck (Code);
-- Each item the two keyings differed in, and the value read on the paper.
CREATE TABLE IF NOT EXISTS AnswerResolution (
    Code TEXT, CheckKey TEXT, Item INTEGER, FirstValue TEXT, SecondValue TEXT, Chosen TEXT,
    ResolvedBy TEXT, ResolvedAt TEXT
);
CREATE INDEX IF NOT EXISTS AnswerResolution_Code ON AnswerResolution (Code);
