#pragma once

#include "store/RecordSet.h"

#include <QWidget>

#include <functional>

class NameSelector;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class SubjectListModel;
struct Shell;

// The subject directory: the list of subjects in a grid, narrowed by first name, last name or
// group; deleting a subject with his answers; the report of one group. It takes the main window's
// place while it is open and shows the main window again when it closes.
class SubjectDirectory final : public QWidget {
    Q_OBJECT
public:
    // printByGroup runs the report of one group for the group box's text.
    using GroupPrint = std::function<void(QWidget* parent, const QString& group)>;

    SubjectDirectory(Shell& shell, GroupPrint printByGroup, QWidget* parent = nullptr);

    // Actions on the subject selected in the grid (or, with none selected, the code typed in the
    // delete box); each gets its own button and returns whether it changed anything, after which
    // the list is read again.
    using SubjectAction = std::function<bool(QWidget* parent, const QString& code)>;
    struct SubjectActions {
        SubjectAction edit;
        SubjectAction retest;
        SubjectAction history;
    };
    void setSubjectActions(SubjectActions actions);
    ~SubjectDirectory() override;

    // Hands the subject list as the grid shows it (the restriction's field and value; an empty
    // field for the whole list) to an action of its own, started by a button the directory adds
    // beside its own.
    using ListAction = std::function<void(QWidget* parent, const QString& field, const QString& value)>;
    void setExportAction(ListAction action);
    SubjectDirectory(const SubjectDirectory&) = delete;
    SubjectDirectory& operator=(const SubjectDirectory&) = delete;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void load();
    void restrictList(const QString& field, const QString& value);
    QStringList selectorEntries(const QString& field) const;
    void narrowToGroup();
    void narrowToLastName();
    void narrowToFirstName();
    void deleteChosenSubject();
    void printGroup();
    // Removes the subject's IDE row and Answer row together, or neither; false with the database's
    // own description of the failure.
    bool deleteSubject(const QString& code, QString* error);
    void runSubjectAction(const SubjectAction& action);

    Shell& m_shell;
    GroupPrint m_printByGroup;

    RecordSet m_adodc2;  // IDE: the subject list shown in the grid
    RecordSet m_adodc3;  // IDE: lookup of the subject to delete
    RecordSet m_adodc4;  // Answer: the subject's answer row
    SubjectListModel* m_list = nullptr;
    // The restriction of the subject list, which the name selectors' entries follow.
    QString m_listField;
    QString m_listValue;

    QLabel* m_gridTitle = nullptr;
    QTableView* m_dataGrid1 = nullptr;
    QLabel* m_labelFName = nullptr;
    QLabel* m_labelLName = nullptr;
    QLabel* m_labelGroup = nullptr;
    NameSelector* m_dataCombo6 = nullptr;
    NameSelector* m_dataCombo1 = nullptr;
    QComboBox* m_combo3 = nullptr;
    QFrame* m_frame1 = nullptr;
    QLabel* m_prompt = nullptr;
    QLineEdit* m_text5 = nullptr;
    QPushButton* m_command2 = nullptr;
    QPushButton* m_command1 = nullptr;
    QPushButton* m_command6 = nullptr;
    QPushButton* m_exportButton = nullptr;
    ListAction m_export;
};
