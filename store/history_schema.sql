-- The administrations of the questionnaire, one row each: the subject's code, its number (1 for the
-- first test), when it was scored, how it was taken ('screen' or 'sheet', empty when not known),
-- whether a retest has closed it, the thirty answers as stored and the three scores.
CREATE TABLE IF NOT EXISTS History (
    Code TEXT, Number INTEGER, "Date" TEXT, "Time" TEXT, Way TEXT, Closed INTEGER,
    "1" TEXT, "2" TEXT, "3" TEXT, "4" TEXT, "5" TEXT, "6" TEXT, "7" TEXT, "8" TEXT, "9" TEXT, "10" TEXT,
    "11" TEXT, "12" TEXT, "13" TEXT, "14" TEXT, "15" TEXT, "16" TEXT, "17" TEXT, "18" TEXT, "19" TEXT, "20" TEXT,
    "21" TEXT, "22" TEXT, "23" TEXT, "24" TEXT, "25" TEXT, "26" TEXT, "27" TEXT, "28" TEXT, "29" TEXT, "30" TEXT,
    Raftar TEXT, Fekr TEXT, Ehsas TEXT
);
CREATE INDEX IF NOT EXISTS History_Code ON History (Code);
-- How the sheet now in a subject's Answer row is being taken, until it is scored.
CREATE TABLE IF NOT EXISTS HistoryWay (Code TEXT, Way TEXT);
CREATE INDEX IF NOT EXISTS HistoryWay_Code ON HistoryWay (Code);
