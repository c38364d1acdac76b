#pragma once

#include <QString>

#include <functional>

// What the settings frames ask of the main window they live in. Each may be left empty.
struct MainWindowHooks {
    // Hides every frame of the main window and drops an unsaved registration.
    std::function<void()> resetMainWindow;
    // Runs the main window's load-time skin step again (skin.txt and its skin file).
    std::function<void()> reapplySkin;
    // The main window's own copy of the current skin name, and its update after a theme change.
    std::function<QString()> skinName;
    std::function<void(const QString& name)> skinChanged;
    // Live captions: the clinic name box and the box of the clinic's word for the subject code.
    std::function<void(const QString& name)> clinicNameChanged;
    std::function<void(const QString& word)> codeWordChanged;
    // The clinic details were saved: the clinic text block is built anew.
    std::function<void()> clinicDetailsSaved;
    // Opens the editor of the clinic's norms; without it the settings frame offers none.
    std::function<void()> openNorms;
    // Whether each paper answer sheet is keyed twice, and its change (false: not stored); with
    // them the settings frame offers the choice, and with the report the administrator's figures.
    std::function<bool()> doubleEntry;
    std::function<bool(bool on)> setDoubleEntry;
    std::function<void()> openDoubleEntryReport;
    // The tablet test's settings were saved: the main window shows or hides its entry.
    std::function<void()> tabletChanged;
    QString doubleEntryCaption;
    QString doubleEntryToolTip;
};

template <typename Function, typename... Args>
void CallHook(const Function& hook, Args&&... args) {
    if (hook) hook(std::forward<Args>(args)...);
}
