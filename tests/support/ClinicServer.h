#pragma once

#include <QString>

#include "store/ServerSettings.h"

// A database on the test's own server made the way a clinic makes it: by the shipped set-up file,
// run with psql as the server's superuser, with its owner role, its application role and their
// grants. The application role's password is the test server's.
struct ClinicDatabase {
    store::ServerSettings app;    // the application role, as the seats connect
    store::ServerSettings owner;  // the same database as the superuser (the owner role cannot log in)
    QString error;
    bool isValid() const { return error.isEmpty() && app.isComplete(); }
};
ClinicDatabase SetUpClinicDatabase();
