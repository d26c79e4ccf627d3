/*
 * Builds a modal dialog with five radio choices in a row and a button that accepts it. Each
 * choice's click stores its 1-based number in m_choice, and flag maps that number to the data
 * flag. ChooseFlag runs the dialog on the stack and returns the flag only when the dialog was
 * accepted.
 */
#include "app/lists/SearchDataForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TSearchDataForm::TSearchDataForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SearchDataForm"));
    setWindowTitle(QStringLiteral("Liste des artistes par Data (SearchDataForm)"));
    setModal(true);

    Label1 = new QLabel(QStringLiteral("Data :"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    auto* choices = new QHBoxLayout;
    choices->addWidget(Label1);
    // The table lets one loop create, name, connect and store each button through its member
    // pointer.
    struct Choice {
        QRadioButton* TSearchDataForm::*button;
        const char* name;
        const char* text;
    };
    const Choice buttons[] = {{&TSearchDataForm::DataExcl, "DataExcl", "!"},
                              {&TSearchDataForm::DataB, "DataB", "B"},
                              {&TSearchDataForm::DataP, "DataP", "P"},
                              {&TSearchDataForm::DataX, "DataX", "X"},
                              {&TSearchDataForm::DataVide, "DataVide", "Vide"}};
    // Numbers follow the table's order, 1 to 5, which is the order of the flags in flag().
    int number = 1;
    for (const Choice& c : buttons) {
        auto* button = new QRadioButton(QString::fromLatin1(c.text), this);
        button->setObjectName(QString::fromLatin1(c.name));
        // number is captured by value, so each button's lambda keeps its own number.
        connect(button, &QRadioButton::clicked, this, [this, number] { DataExclClick(number); });
        choices->addWidget(button);
        this->*c.button = button;
        ++number;
    }
    // Checking from code does not emit clicked; m_choice already starts at 1 to match this button.
    DataExcl->setChecked(true);

    TheBtn = new QPushButton(QStringLiteral("Rechercher"), this);
    TheBtn->setObjectName(QStringLiteral("TheBtn"));
    TheBtn->setDefault(true);
    connect(TheBtn, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(choices);
    layout->addWidget(TheBtn, 0, Qt::AlignHCenter);
}

void TSearchDataForm::DataExclClick(int number)
{
    m_choice = number;
}

QString TSearchDataForm::flag() const
{
    static const char* const flags[] = {"!", "B", "P", "X", ""};
    // A number outside 1 to 5 gives an empty string, the same as "Vide".
    return m_choice >= 1 && m_choice <= 5 ? QString::fromLatin1(flags[m_choice - 1]) : QString();
}

std::optional<QString> TSearchDataForm::ChooseFlag(QWidget* owner)
{
    TSearchDataForm dialog(owner);
    // Any close other than accept, such as Escape or the close box, returns nullopt.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.flag();
}
