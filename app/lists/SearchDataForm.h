#pragma once

#include <QDialog>

#include <optional>

class QLabel;
class QPushButton;
class QRadioButton;

// Picks the data flag of the people to list: "!", "B", "P", "X" or none. A modal dialog of the main window, freed
// after use.
class TSearchDataForm : public QDialog {
    Q_OBJECT
public:
    explicit TSearchDataForm(QWidget* parent = nullptr);

    QLabel* Label1;
    QRadioButton* DataExcl; // 1, chosen at start
    QRadioButton* DataB;    // 2
    QRadioButton* DataP;    // 3
    QRadioButton* DataX;    // 4
    QRadioButton* DataVide; // 5
    QPushButton* TheBtn;    // closes with OK

    // The number of the current choice (TheBtn's Tag).
    int choice() const { return m_choice; }
    // The flag of GENS.DATA that choice stands for ("" for "Vide").
    QString flag() const;

    // Runs the dialog modally: the flag chosen, nullopt when it was closed without "Rechercher".
    static std::optional<QString> ChooseFlag(QWidget* owner);

private:
    void DataExclClick(int number);

    int m_choice = 1;
};
