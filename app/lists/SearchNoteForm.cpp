#include "app/lists/SearchNoteForm.h"

#include "app/core/ChildForm.h"
#include "app/core/Images.h"
#include "app/core/MainForm.h"
#include "app/lists/ListeExtractForm.h"

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

TSearchNoteForm::TSearchNoteForm(QWidget* parent) : QWidget(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("SearchNoteForm"));
    setWindowTitle(QStringLiteral("Liste des films par note (SearchNoteForm)"));

    Label1 = new QLabel(QStringLiteral("Note :"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    auto* stars = new QHBoxLayout;
    stars->addWidget(Label1);
    for (int k = 1; k <= 5; ++k) {
        auto* star = new QCheckBox(QString(QChar(0x2605)), this);
        star->setObjectName(QStringLiteral("JvgCheckBox%1").arg(k));
        // clicked comes from the user only: the boxes set below do not re-enter.
        connect(star, &QCheckBox::clicked, this, [this, k](bool selected) { JvgCheckBox1Click(k, selected); });
        stars->addWidget(star);
        JvgCheckBox[std::size_t(k - 1)] = star;
    }
    TheBtn = new QPushButton(QStringLiteral("Rechercher"), this);
    TheBtn->setObjectName(QStringLiteral("TheBtn"));
    connect(TheBtn, &QPushButton::clicked, this, &TSearchNoteForm::TheBtnClick);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(stars);
    layout->addWidget(TheBtn, 0, Qt::AlignHCenter);
}

void TSearchNoteForm::JvgCheckBox1Click(int star, bool selected)
{
    if (selected) {
        for (int k = 1; k < star; ++k)
            JvgCheckBox[std::size_t(k - 1)]->setChecked(true);
        m_rating = star;
    } else {
        for (int k = star + 1; k <= 5; ++k)
            JvgCheckBox[std::size_t(k - 1)]->setChecked(false);
        // The stars still selected are the rating: 1 to star - 1.
        m_rating = star - 1;
    }
}

void TSearchNoteForm::TheBtnClick()
{
    if (!MainForm)
        return;
    const bool open = MainForm->findChildByClassAndTag("TListeExtractFilmForm", NoteTag) != nullptr;
    // 0 lists the films without rating.
    FindOrCreateSearch(search::Target::Films, QStringLiteral("NOTE"), NoteTag, QString::number(m_rating), this);
    // A window found is searched again and this dialog stays; a new one takes its place.
    if (!open)
        hide();
}

void TSearchNoteForm::FormActivate()
{
    // What an MDI child without records sets (TChildForm::applySharedCommands), on the main window directly.
    TMainForm* frame = MainForm;
    if (!frame)
        return;
    frame->Enregistrer1->setEnabled(false);
    frame->BtnSave->setEnabled(false);
    frame->BtnUndo->setEnabled(false);
    frame->Police1->setEnabled(false);
    frame->ransfertExcel1->setEnabled(false);
    frame->Imprimer2->setEnabled(false);
    frame->TheK7->setVisible(false);
    frame->ActCompletion->setVisible(false);
}

bool TSearchNoteForm::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate)
        FormActivate();
    return QWidget::event(e);
}

TSearchNoteForm* TSearchNoteForm::OpenFromMainForm(TMainForm& mainForm)
{
    // Made once, it lives as long as the main window that owns it.
    if (auto* form = mainForm.findChild<TSearchNoteForm*>(QString(), Qt::FindDirectChildrenOnly)) {
        form->showNormal();
        form->move(mainForm.pos() + QPoint(TChildForm::ForwardLeft, TChildForm::ForwardTop));
        form->show();
        form->raise();
        form->activateWindow();
        return form;
    }
    auto* form = new TSearchNoteForm(&mainForm);
    form->show();
    return form;
}
