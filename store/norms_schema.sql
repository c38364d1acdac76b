-- Norms the clinic enters: per scale ('Raftar', 'Fekr', 'Ehsas'), sex ('مرد' or 'زن') and age
-- range (both ends included), the mean and standard deviation of raw scores and where they come from.
CREATE TABLE IF NOT EXISTS Norm (
    Scale TEXT, Sex TEXT, AgeFrom INTEGER, AgeTo INTEGER, Mean REAL, SD REAL, Source TEXT
);
