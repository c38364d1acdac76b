/*
 * Holds the fixed table of what each role may do, and the two texts of a role, one for storage and
 * one for people. Reading a stored key runs RoleKey over the roles and compares, so the two
 * directions cannot drift apart.
 */
#include "accounts/Roles.h"

bool RoleMay(Role role, Action action) {
    switch (role) {
        case Role::Administrator:
            return true;
        case Role::Examiner:
            switch (action) {
                case Action::Register:
                case Action::RunTest:
                case Action::AnswerSheet:
                case Action::Score:
                case Action::Directory:
                case Action::SeeResults:
                case Action::Print:
                case Action::Export:
                case Action::EncryptedBackup:
                    return true;
                // An action not listed above is refused, so a new Action stays closed to examiners
                // until it is added there.
                default:
                    return false;
            }
        case Role::Receptionist:
            return action == Action::Register || action == Action::Directory;
    }
    return false;
}

QString RoleKey(Role role) {
    switch (role) {
        case Role::Administrator:
            return QStringLiteral("administrator");
        case Role::Examiner:
            return QStringLiteral("examiner");
        case Role::Receptionist:
            return QStringLiteral("receptionist");
    }
    return {};
}

// The match is exact, case included; an unknown or empty text gives nullopt, not a default role.
std::optional<Role> RoleFromKey(const QString& key) {
    for (Role role : {Role::Administrator, Role::Examiner, Role::Receptionist})
        if (RoleKey(role) == key) return role;
    return std::nullopt;
}

QString RoleCaption(Role role) {
    switch (role) {
        case Role::Administrator:
            return QStringLiteral("مدير");
        case Role::Examiner:
            return QStringLiteral("آزمونگر");
        case Role::Receptionist:
            return QStringLiteral("پذيرش");
    }
    return {};
}
