#pragma once

#include "shell/Access.h"

#include <QString>

#include <optional>

// The three kinds of account. An administrator may do everything; an examiner runs the
// questionnaire and works with its results; a receptionist registers subjects and looks them up,
// without scores or answers.
enum class Role { Administrator, Examiner, Receptionist };

bool RoleMay(Role role, Action action);

// The name stored in the accounts table, and its way back.
QString RoleKey(Role role);
std::optional<Role> RoleFromKey(const QString& key);
// The name a person reads.
QString RoleCaption(Role role);
