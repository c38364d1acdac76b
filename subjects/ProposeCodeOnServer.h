#pragma once

#include <QString>

// ProposeCode for a subject database on a clinic's server (address as store::Database opens it):
// the same rule, with the codes compared as whole numbers by the server in one read.
QString ProposeCodeOnServer(const QString& address);
