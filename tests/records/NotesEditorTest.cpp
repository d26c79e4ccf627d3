// The notes editor of the record windows: creation, toolbar, ruler, status bar, files, print, hints, links.
#include "app/records/NotesEditor.h"
#include "app/core/LineMetrics.h"
#include "app/records/ColorButton.h"
#include "app/records/RecordLink.h"
#include "app/records/Rtf.h"
#include "platform/FakeShell.h"
#include "platform/ScriptedPrompter.h"
#include "tests/records/OverBoundNotes.h"
#include "tests/support/ProgramTest.h"
#include "tests/support/TestPictures.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSpinBox>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextList>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Window = NotesEditor::Window;

// Fixture for every case here. A scripted prompter answers each question the editor asks, a
// temporary folder holds the files written and read, and changes counts each emission of the
// editor's changed signal.
class NotesEditorTest : public ::testing::Test {
protected:
    platform::ScriptedPrompter prompter;
    // Members are built in declaration order and destroyed in reverse, so this guard is built
    // after the prompter it holds and is gone before that prompter is.
    platform::ScopedPrompter prompterGuard{prompter};
    QTemporaryDir folder;
    // Counts across every editor that make created since the fixture was built; cases reset it by
    // hand where they need a fresh count.
    int changes = 0;

    void SetUp() override
    {
        // The widget application must exist before any widget. The font is then pinned, so sizes
        // derived from it at creation are the same on every machine.
        testsupport::widgetApplication();
        QFont font = QApplication::font();
        font.setPixelSize(11); // the main window's default font
        QApplication::setFont(font);
    }

    // Only Film gets the memo name "Observation"; every other kind gets "Biographie". The fixed
    // size gives the ruler and the memo a known width.
    std::unique_ptr<NotesEditor> make(Window window = Window::Film)
    {
        auto editor = std::make_unique<NotesEditor>(window, window == Window::Film ? QStringLiteral("Observation")
                                                                                   : QStringLiteral("Biographie"));
        editor->resize(760, 400);
        // The lambda captures this, so each editor must be destroyed before the fixture; every
        // case does so by holding the editor in a local.
        QObject::connect(editor.get(), &NotesEditor::changed, [this] { ++changes; });
        return editor;
    }

    QString path(const char* name) const { return folder.filePath(QString::fromUtf8(name)); }

    // Returns an empty array when the file cannot be opened, so a missing file compares as empty
    // instead of failing here.
    static QByteArray readAll(const QString& name)
    {
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A failing ASSERT_TRUE in a void helper returns from this helper only, not from the calling
    // case.
    static void writeAll(const QString& name, const QByteArray& bytes)
    {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Sends one mouse event at x, half way down w, straight to w without the event loop. A release
    // reports NoButton as held, since the button is already up by then.
    static void press(QWidget* w, QEvent::Type type, int x, Qt::MouseButton button = Qt::LeftButton)
    {
        const QPointF local(x, w->height() / 2);
        QMouseEvent e(type, local, w->mapToGlobal(local), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
};

// One justified paragraph with a first-line indent and side indents, in the table's second face at
// 20 points, red, bold and italic.
const QByteArray styledNote = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Tahoma;}{\\f1 Arial;}}"
                              "{\\colortbl ;\\red255\\green0\\blue0;}"
                              "\\pard\\qj\\fi-120\\li360\\ri240\\f1\\fs40\\cf1\\b\\i Grand\\par}";

// Checks each window kind against a table of what creation must set up. It then checks
// creationPoints against sizes given as a pixel height and a screen ppi.
TEST_F(NotesEditorTest, CreationFollowsTheWindowTable)
{
    struct Case {
        Window window;
        const char* memo;
        const char* family;
        int pixels;
        bool tabMovesFocus;
        int rulerWidth; // 0: follows the page
        int caretPoints;
        bool linkLabels;
    };
    // Film's ruler follows the page, so only a lower bound is checked for it; the two other kinds
    // are capped at 665.
    const Case cases[] = {
        {Window::Film, "Observation", "Tahoma", 15, false, 0, 11, true},
        {Window::Person, "Biographie", "Tahoma", 15, true, 665, 11, true},
        {Window::Technician, "Biographie", "Times New Roman", 16, true, 665, 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.memo);
        auto editor = make(c.window);
        EXPECT_EQ(editor->Memo->objectName(), c.memo);
        EXPECT_EQ(editor->Memo->document()->defaultFont().family(), c.family);
        EXPECT_EQ(editor->Memo->document()->defaultFont().pixelSize(), c.pixels);
        EXPECT_EQ(editor->Memo->tabChangesFocus(), c.tabMovesFocus);
        if (c.rulerWidth)
            EXPECT_EQ(editor->Ruler->maximumWidth(), c.rulerWidth);
        else
            EXPECT_GT(editor->Ruler->maximumWidth(), 665);
        // The size box and the spin box both show the caret's size in points: 11 for Film and
        // Person, 8 for Technician.
        EXPECT_EQ(editor->FontSize->text(), QString::number(c.caretPoints));
        EXPECT_EQ(editor->UpDown1->value(), c.caretPoints);
        // The selection's face reads as rtf::DefaultFamily even where the document's default face
        // differs, as it does for Technician.
        EXPECT_EQ(editor->SelectionAttributes().face, rtf::DefaultFamily);
        // Only Film and Person have the link labels.
        EXPECT_EQ(editor->LinkFilm != nullptr, c.linkLabels);
        EXPECT_EQ(editor->StatusPanels[0]->width(), 120);
        EXPECT_EQ(editor->StatusPanels[1]->width(), 60);
        EXPECT_EQ(editor->StatusPanels[2]->width(), 50);
        EXPECT_EQ(editor->initialFolder, kad::programFolder());
        // Creation itself raises no changed signal.
        EXPECT_EQ(changes, 0);
    }

    struct Size {
        Window window;
        int height, ppi, points;
    };
    // The expected points fit -height * 96 / ppi rounded for Film and Person, and -height * 72 /
    // ppi rounded for Technician. So -11 at 120 ppi gives 8.8, hence 9; -13 for Technician at 96
    // gives 9.75, hence 10; -16 at 144 gives 10.67, hence 11. A ppi of 0 must give 0.
    const Size sizes[] = {
        {Window::Film, -11, 96, 11},       {Window::Technician, -11, 96, 8}, {Window::Film, -11, 120, 9},
        {Window::Technician, -13, 96, 10}, {Window::Person, -16, 144, 11},   {Window::Film, -11, 0, 0},
    };
    for (const Size& s : sizes)
        EXPECT_EQ(NotesEditor::creationPoints(s.window, s.height, s.ppi), s.points) << s.height << " " << s.ppi;
}

// Each control is found by object name, and its tooltip and status tip must each match the
// window's text. Some hints differ between the two; Technician's colour button has none, and the
// Technician rows expect English texts where the other kinds use French.
TEST_F(NotesEditorTest, HintsOfEachWindow)
{
    struct Case {
        Window window;
        const char* control;
        const char* tooltip;
        const char* statusTip;
    };
    const Case cases[] = {
        {Window::Film, "ToolButton1", "Tout Effacer", "Tout Effacer"},
        {Window::Film, "FontName", "La Police", "Selectionner la Police"},
        {Window::Film, "FontSize", "La taille de la Police", "Selection de la taille de la Police"},
        {Window::Film, "UndoButton", "Annule derniere action", "Annule derniere action"},
        {Window::Film, "LinkGens", "Inserer Lien vers Artiste", "Inserer Lien vers Artiste"},
        {Window::Person, "SaveButton", "Sauvegarder sous", "Sauvegarder sous"},
        {Window::Person, "FontColor", "Couleur Police", "Couleur Police"},
        {Window::Technician, "BulletsButton", "Bullets", "Enter bullet mode"},
        {Window::Technician, "FontColor", "", ""},
        {Window::Technician, "CutButton", "Delete selected item", "Delete selected item"},
    };
    for (const Case& c : cases) {
        auto editor = make(c.window);
        auto* w = editor->findChild<QWidget*>(QString::fromLatin1(c.control));
        ASSERT_NE(w, nullptr) << c.control;
        EXPECT_EQ(w->toolTip(), QString::fromUtf8(c.tooltip)) << c.control;
        EXPECT_EQ(w->statusTip(), QString::fromUtf8(c.statusTip)) << c.control;
    }
}

TEST_F(NotesEditorTest, StatusBarShowsCaretModifiedAndHints)
{
    auto editor = make();
    EXPECT_EQ(editor->StatusPanels[0]->text(), "Ligne:   1   Col:   1");
    // The cursor writes into the document directly; setTextCursor then moves the memo's caret, and
    // that refreshes the panel.
    QTextCursor cursor(editor->Memo->document());
    cursor.insertText("abc\ndefg");
    editor->Memo->setTextCursor(cursor);
    EXPECT_EQ(editor->StatusPanels[0]->text(), "Ligne:   2   Col:   5");
    cursor.setPosition(1);
    editor->Memo->setTextCursor(cursor);
    EXPECT_EQ(editor->StatusPanels[0]->text(), "Ligne:   1   Col:   2");

    // The second panel shows the modified word only while ShowModified(true) holds; ShowHint with
    // a null string clears the status bar message.
    editor->ShowModified(true);
    EXPECT_EQ(editor->StatusPanels[1]->text(), QString::fromUtf8("Modifié"));
    editor->ShowModified(false);
    EXPECT_EQ(editor->StatusPanels[1]->text(), "");

    editor->ShowHint("Aide longue");
    EXPECT_EQ(editor->StatusBar->currentMessage(), "Aide longue");
    editor->ShowHint(QString());
    EXPECT_EQ(editor->StatusBar->currentMessage(), "");
}

// Moving the caret into a loaded styled note fills the toolbar from the character and paragraph
// there. The toolbar's own signals raised during that fill must leave the note untouched.
TEST_F(NotesEditorTest, ToolbarFollowsTheSelectionWithoutWritingBack)
{
    auto editor = make();
    editor->loadNote(styledNote);
    const QByteArray before = editor->note();
    // The alignment buttons are set by hand first, so the later check can see that a justified
    // paragraph leaves them as they were.
    editor->LeftAlign->setChecked(false);
    editor->CenterAlign->setChecked(true);
    QTextCursor cursor(editor->Memo->document());
    cursor.setPosition(2);
    editor->Memo->setTextCursor(cursor);
    // \fs40 is in half-points, so the box reads 20. \f1 picks the second entry of the font table,
    // and \cf1 picks the first colour after the table's empty entry.
    EXPECT_EQ(editor->FontSize->text(), "20");
    EXPECT_EQ(editor->FontName->currentText(), "Arial");
    EXPECT_EQ(editor->FontColor->color(), QColor(255, 0, 0));
    EXPECT_TRUE(editor->BoldButton->isChecked());
    EXPECT_TRUE(editor->ItalicButton->isChecked());
    EXPECT_FALSE(editor->UnderlineButton->isChecked());
    // Justified: the buttons stay as they were.
    EXPECT_TRUE(editor->CenterAlign->isChecked());
    // ParaAttributes keep firstIndent as where the first line starts and leftIndent relative to
    // it. -6 pt from 18 puts the first line at 12, and the other lines start 6 further, at 18;
    // \ri240 gives 12 pt on the right.
    const NotesEditor::ParaAttributes p = editor->ParagraphAttributes();
    EXPECT_EQ(p.firstIndent, 12); // \li360 \fi-120: 18 pt, then -6 pt for the first line
    EXPECT_EQ(p.leftIndent, 6);
    EXPECT_EQ(p.rightIndent, 12);
    // A handle sits at points * 4/3, minus 4, plus 6. The first-line handle at 12 pt lands at 16 -
    // 4 + 6 = 18; the left handle at 12 + 6 = 18 pt lands at 24 - 4 + 6 = 26.
    EXPECT_EQ(editor->FirstInd->x(), int(12 * 4.0 / 3) - 4 + 6);
    EXPECT_EQ(editor->LeftInd->x(), int(18 * 4.0 / 3) - 4 + 6);

    // Typing into the size while the toolbar is being synchronised changes nothing.
    editor->ToolbarUpdating = true;
    // With ToolbarUpdating set, both the size text and a bold click must leave the note's bytes
    // and the change count as they were.
    editor->FontSize->setText("8");
    editor->BoldButton->click();
    editor->ToolbarUpdating = false;
    EXPECT_EQ(editor->note(), before);
    EXPECT_EQ(changes, 0);
}

// Each command applies to the whole-document selection. format() reads the character at offset 3,
// and later checks confirm that earlier commands survive, as bold does after underline.
TEST_F(NotesEditorTest, ToolbarCommandsFormatTheSelection)
{
    auto editor = make();
    editor->loadNote("{\\rtf1 Bonjour tout le monde\\par}");
    QTextCursor all(editor->Memo->document());
    all.select(QTextCursor::Document);
    editor->Memo->setTextCursor(all);
    const auto format = [&] {
        QTextCursor c(editor->Memo->document());
        c.setPosition(3);
        return c.charFormat();
    };

    editor->BoldButton->click();
    EXPECT_EQ(format().fontWeight(), QFont::Bold);
    // One bold click raises exactly one change.
    EXPECT_EQ(changes, 1);
    editor->UnderlineButton->click();
    EXPECT_TRUE(format().fontUnderline());
    EXPECT_EQ(format().fontWeight(), QFont::Bold);

    editor->FontSize->setText("abc"); // not a whole number: ignored
    // A whole number is applied as points and also moves the spin box.
    editor->FontSize->setText("14");
    EXPECT_DOUBLE_EQ(format().fontPointSize(), 14.0);
    EXPECT_EQ(editor->UpDown1->value(), 14);

    const int changesBefore = changes;
    // A face name missing from the list is dropped without a changed signal.
    editor->FontName->setEditText("Pas une police du tout");
    editor->FontNameChange();
    EXPECT_EQ(changes, changesBefore);
    ASSERT_GE(editor->FontName->count(), 2);
    // Picks whichever of the first two entries is not current, so the index change is real
    // whatever was selected before.
    const int other = editor->FontName->currentIndex() == 1 ? 0 : 1;
    editor->FontName->setCurrentIndex(other);
    EXPECT_EQ(format().fontFamilies().toStringList().value(0), editor->FontName->itemText(other));

    // The scripted prompter answers the colour question that chooseOther raises with this green.
    prompter.answerColor(QColor(0, 128, 0));
    editor->FontColor->chooseOther();
    EXPECT_EQ(format().foreground().color(), QColor(0, 128, 0));

    struct Align {
        QToolButton* button;
        Qt::Alignment expected;
    };
    // The buttons are clicked in turn on the same paragraph. The alignment is masked to its
    // horizontal part before comparing, and the Tag property reads 1 for right and 2 for center.
    for (const Align& a : {Align{editor->RightAlign, Qt::AlignRight}, Align{editor->CenterAlign, Qt::AlignHCenter},
                           Align{editor->LeftAlign, Qt::AlignLeft}}) {
        a.button->click();
        EXPECT_EQ(editor->Memo->document()->begin().blockFormat().alignment() & Qt::AlignHorizontal_Mask, a.expected);
    }
    EXPECT_EQ(editor->RightAlign->property("Tag").toInt(), 1);
    EXPECT_EQ(editor->CenterAlign->property("Tag").toInt(), 2);

    // The bullets button toggles: one click puts the first block in a list, the next takes it out
    // again.
    editor->BulletsButton->click();
    EXPECT_NE(editor->Memo->document()->begin().textList(), nullptr);
    editor->BulletsButton->click();
    EXPECT_EQ(editor->Memo->document()->begin().textList(), nullptr);
}

// Changes must reach the changed signal even if the memo never had focus. Loading and clearUndo
// raise none; paste, undo and FileNew each raise at least one.
TEST_F(NotesEditorTest, EveryChangeIsReportedEvenBeforeTheFirstFocus)
{
    auto editor = make();
    editor->loadNote(styledNote);
    // After clearUndo nothing earlier can be undone, so the later undo can only take back the
    // paste.
    editor->clearUndo();
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(editor->Memo->document()->isUndoAvailable());

    QApplication::clipboard()->setText("collé");
    editor->EditPaste();
    EXPECT_GE(changes, 1);
    EXPECT_TRUE(editor->Memo->toPlainText().contains(QString::fromUtf8("collé")));

    changes = 0;
    editor->EditUndo();
    EXPECT_GE(changes, 1);
    EXPECT_FALSE(editor->Memo->toPlainText().contains(QString::fromUtf8("collé")));

    changes = 0;
    editor->FileNew();
    EXPECT_GE(changes, 1);
    EXPECT_TRUE(editor->Memo->toPlainText().isEmpty());
    // FileNew also marks the note modified in the second panel.
    EXPECT_EQ(editor->StatusPanels[1]->text(), QString::fromUtf8("Modifié"));
}

TEST_F(NotesEditorTest, RulerHandlesDragClampAndIgnoreAPlainClick)
{
    // Person caps the ruler at 665, and showing the editor gives the handles real geometry for
    // mapToGlobal.
    auto editor = make(Window::Person);
    editor->show();
    editor->loadNote("{\\rtf1\\pard\\li720\\fi-360\\ri0 un paragraphe\\par}");
    editor->SelectionChange();
    const NotesEditor::ParaAttributes start = editor->ParagraphAttributes();
    ASSERT_EQ(start.firstIndent, 18);
    ASSERT_EQ(start.leftIndent, 18);

    // A plain click on a handle changes no indent and leaves the handle where it was.
    for (QLabel* handle : {editor->FirstInd, editor->LeftInd, editor->RightInd}) {
        const int left = handle->x();
        press(handle, QEvent::MouseButtonPress, 1);
        press(handle, QEvent::MouseButtonRelease, 1);
        EXPECT_EQ(handle->x(), left) << handle->objectName().toStdString();
    }
    EXPECT_EQ(editor->ParagraphAttributes().firstIndent, start.firstIndent);
    EXPECT_EQ(editor->ParagraphAttributes().leftIndent, start.leftIndent);
    EXPECT_EQ(changes, 0);

    // Dragging the first-line handle keeps the left handle where it was, within a pixel.
    const int leftHandle = editor->LeftInd->x();
    // Events go to the handle's middle. A move 20 pixels right drags the first-line handle, and
    // the release ends the drag.
    const int offset = editor->FirstInd->width() / 2;
    press(editor->FirstInd, QEvent::MouseButtonPress, offset);
    press(editor->FirstInd, QEvent::MouseMove, offset + 20);
    press(editor->FirstInd, QEvent::MouseButtonRelease, offset);
    EXPECT_GT(editor->ParagraphAttributes().firstIndent, start.firstIndent);
    // The left handle is placed relative to the first, so it must be moved back by the same
    // amount; rounding is allowed one pixel.
    EXPECT_LE(std::abs(editor->LeftInd->x() - leftHandle), 1);
    EXPECT_GE(changes, 1);

    // The right handle released at ruler width + offset - 18 gives a right indent of 0.
    const int width = editor->Ruler->contentsRect().width();
    press(editor->RightInd, QEvent::MouseButtonPress, offset);
    editor->RightInd->move(width + offset - 18, editor->RightInd->y());
    press(editor->RightInd, QEvent::MouseMove, offset + 1);
    editor->RightInd->move(width + offset - 18, editor->RightInd->y());
    editor->RightIndMouseUp(offset);
    EXPECT_EQ(editor->ParagraphAttributes().rightIndent, 0);

    // Handles stay inside the ruler, however far the mouse goes.
    press(editor->LeftInd, QEvent::MouseButtonPress, offset);
    press(editor->LeftInd, QEvent::MouseMove, 5000);
    EXPECT_LE(editor->LeftInd->x() + editor->LeftInd->width(), width);
    press(editor->LeftInd, QEvent::MouseMove, -9000);
    EXPECT_GE(editor->LeftInd->x(), 0);
    press(editor->LeftInd, QEvent::MouseButtonRelease, offset);
    EXPECT_GE(editor->ParagraphAttributes().firstIndent + editor->ParagraphAttributes().leftIndent, -4);
}

// Film adds ".rtf" unless the name already ends in it in any case, so "notes.txt" and "a.rtfx"
// gain it and "NOTES.RTF" does not. Person and Technician write the name as chosen. Each save
// clears the modified panel, raises one change and does not ask the file dialog to confirm
// overwriting.
TEST_F(NotesEditorTest, SaveAsNamesAndOverwriteQuestion)
{
    struct Case {
        Window window;
        const char* chosen;
        const char* written;
    };
    const Case cases[] = {
        {Window::Film, "notes", "notes.rtf"},     {Window::Film, "notes.txt", "notes.txt.rtf"},
        {Window::Film, "NOTES.RTF", "NOTES.RTF"}, {Window::Film, "a.rtfx", "a.rtfx.rtf"},
        {Window::Person, "notes", "notes"},       {Window::Technician, "bio.txt", "bio.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        auto editor = make(c.window);
        editor->loadNote("{\\rtf1 Texte\\par}");
        editor->ShowModified(true);
        changes = 0;
        // Emptying the record of shown questions makes index 0 this save's file dialog.
        prompter.clear();
        prompter.answerFile(path(c.chosen));
        editor->FileSaveAs();
        const QByteArray written = readAll(path(c.written));
        EXPECT_TRUE(written.startsWith("{\\rtf1")) << written.constData();
        EXPECT_EQ(editor->StatusPanels[1]->text(), "");
        EXPECT_EQ(changes, 1);
        EXPECT_FALSE(prompter.shown()[0].file.confirmOverwrite);
    }

    // An existing file: asked for the name actually written, and only Yes writes it.
    auto editor = make();
    editor->loadNote("{\\rtf1 Nouveau\\par}");
    writeAll(path("garde.rtf"), "ancien");
    prompter.clear();
    // Answers are taken in order: first the file dialog, then the overwrite question.
    prompter.answerFile(path("garde")).answerNo();
    editor->FileSaveAs();
    ASSERT_EQ(prompter.shown().size(), 2u);
    EXPECT_EQ(prompter.shown()[1].text, "OK pour Overwriter " + path("garde.rtf"));
    EXPECT_EQ(readAll(path("garde.rtf")), "ancien");
    // Naming garde.rtf directly still asks, since that file exists.
    prompter.answerFile(path("garde.rtf")).answerCancel();
    editor->FileSaveAs();
    EXPECT_EQ(readAll(path("garde.rtf")), "ancien");
    prompter.answerFile(path("garde.rtf")).answerYes();
    editor->FileSaveAs();
    EXPECT_TRUE(readAll(path("garde.rtf")).contains("Nouveau"));

    // Cancelled dialog, unwritable folder.
    changes = 0;
    // A null answer is a cancelled file dialog, after which nothing further is shown. A path in a
    // missing folder shows an error, keeps the modified panel and raises no change.
    prompter.clear();
    prompter.answerFile(std::nullopt);
    editor->FileSaveAs();
    EXPECT_EQ(prompter.shown().size(), 1u);
    prompter.answerFile(path("absent/notes.rtf"));
    editor->ShowModified(true);
    editor->FileSaveAs();
    EXPECT_EQ(prompter.shown().back().kind, platform::ScriptedPrompter::Shown::Kind::Error);
    EXPECT_EQ(editor->StatusPanels[1]->text(), QString::fromUtf8("Modifié"));
    EXPECT_EQ(changes, 0);
}

// The RTF file is read with \'e9 taken through code page 1252, as its header names. The text file
// is read in the same code page, with CRLF turned into one line break. Each successful load counts
// one change and marks the note modified.
TEST_F(NotesEditorTest, LoadingFiles)
{
    auto editor = make();
    writeAll(path("note.rtf"), "{\\rtf1\\ansi\\ansicpg1252 {\\b Gras} et \\'e9t\\'e9\\par}");
    writeAll(path("note.txt"), "C\x9cur \x80 ligne\r\nsuivante");
    // The zero bytes make this file not text; the length 11 is passed so they are kept.
    writeAll(path("image.bin"), QByteArray("PNG\0\0\0data", 11));

    editor->LoadFile(path("note.rtf"));
    EXPECT_EQ(editor->Memo->toPlainText(), QString::fromUtf8("Gras et été"));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(editor->StatusPanels[1]->text(), QString::fromUtf8("Modifié"));

    editor->LoadFile(path("note.txt"));
    EXPECT_EQ(editor->Memo->toPlainText(), QString::fromUtf8("Cœur € ligne\nsuivante"));
    EXPECT_EQ(changes, 2);

    // Not text, or not there: the note stays as it was.
    editor->ShowModified(false);
    // A file that is not text and an absent file each show one error and leave the text, the count
    // and the cleared panel as they were.
    for (const char* name : {"image.bin", "absent.rtf"}) {
        prompter.clear();
        editor->LoadFile(path(name));
        ASSERT_EQ(prompter.shown().size(), 1u) << name;
        EXPECT_EQ(prompter.shown()[0].kind, platform::ScriptedPrompter::Shown::Kind::Error);
        EXPECT_EQ(editor->Memo->toPlainText(), QString::fromUtf8("Cœur € ligne\nsuivante"));
        EXPECT_EQ(changes, 2);
        EXPECT_EQ(editor->StatusPanels[1]->text(), "");
    }

    // The open command starts in the program's folder and reads the chosen file.
    prompter.clear();
    // FileOpen asks for a file starting in initialFolder, with a filter that offers RTF files,
    // then loads the choice as LoadFile does.
    prompter.answerFile(path("note.rtf"));
    editor->FileOpen();
    EXPECT_EQ(prompter.shown()[0].file.folder, editor->initialFolder);
    EXPECT_TRUE(prompter.shown()[0].file.filter.contains("Rich Text Files (*.RTF"));
    EXPECT_EQ(editor->Memo->toPlainText(), QString::fromUtf8("Gras et été"));
}

TEST_F(NotesEditorTest, PrintsToThePrinterChosen)
{
    auto editor = make();
    editor->loadNote("{\\rtf1 Une page\\par}");
    // A PDF printer writes into the temporary folder, so a print shows up as a file; the document
    // name is set first so that its emptying can be seen.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path("notes.pdf"));
    printer.setDocName("ancien titre");
    editor->setPrinter(&printer);

    // A refused print dialog writes nothing; an accepted one prints, empties the document name and
    // raises no change.
    prompter.answerPrint(false);
    editor->FilePrint();
    EXPECT_FALSE(QFile::exists(path("notes.pdf")));

    prompter.answerPrint(true);
    editor->FilePrint();
    EXPECT_TRUE(readAll(path("notes.pdf")).startsWith("%PDF"));
    EXPECT_EQ(printer.docName(), "");
    EXPECT_EQ(changes, 0);
}

// Status tips from any editor go to the one created last. After clearHintReceiver, tips reach no
// editor.
TEST_F(NotesEditorTest, HintsGoToTheEditorCreatedLast)
{
    auto first = make();
    auto second = make(Window::Person);
    EXPECT_EQ(NotesEditor::hintReceiver(), second.get());
    QStatusTipEvent tip("Selectionner la Police");
    QApplication::sendEvent(first->FontName, &tip);
    EXPECT_EQ(second->StatusBar->currentMessage(), "Selectionner la Police");
    EXPECT_EQ(first->StatusBar->currentMessage(), "");
    // The extra parentheses keep this line from parsing as a function declaration.
    QStatusTipEvent none((QString()));
    QApplication::sendEvent(first->FontName, &none);
    EXPECT_EQ(second->StatusBar->currentMessage(), "");

    NotesEditor::clearHintReceiver();
    QApplication::sendEvent(first->FontName, &tip);
    EXPECT_EQ(second->StatusBar->currentMessage(), "");
    EXPECT_EQ(NotesEditor::hintReceiver(), nullptr);
}

// Hidden text (\v ... \v0) carries parts of a record link. A left click on its shown part reports
// the link with the hidden parts joined in; a typed web address is reported as typed; a click on
// plain text reports nothing.
TEST_F(NotesEditorTest, ClickOnALinkReportsTheWholeLink)
{
    auto editor = make();
    editor->show();
    editor->loadNote("{\\rtf1 Voir \\v file://Fiche_Film:\\v0 La_Grande_Illusion\\v #42\\v0  puis "
                     "http://www.kadrelio.fr/ fin\\par}");
    QStringList clicked;
    QObject::connect(editor.get(), &NotesEditor::URLClick, [&](const QString& link, Qt::MouseButton button) {
        if (button == Qt::LeftButton)
            clicked << link;
    });
    const QString text = editor->Memo->toPlainText();
    // Clicks 3 pixels right of the caret rectangle, on its vertical middle, with a press then a
    // release sent to the viewport, which takes the memo's mouse events.
    auto clickAt = [&](qsizetype position) {
        QTextCursor c(editor->Memo->document());
        c.setPosition(int(position));
        const QRect r = editor->Memo->cursorRect(c);
        const QPointF at(r.x() + 3, r.center().y());
        QWidget* viewport = editor->Memo->viewport();
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(type, at, viewport->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &e);
        }
    };
    clickAt(text.indexOf("Grande"));
    clickAt(text.indexOf("kadrelio"));
    clickAt(text.indexOf("puis"));
    EXPECT_EQ(clicked, (QStringList{"file://Fiche_Film:La_Grande_Illusion#42", "http://www.kadrelio.fr/"}));
    EXPECT_EQ(changes, 0);
}

// The text the memo shows as links (underlined, in blue), in order.
QStringList shownAsLinks(const QTextDocument& document)
{
    QStringList out;
    // QTextLayout::formats holds the extra formats set on a block's layout, not the text's own
    // character formats, so only link styling added there is counted.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (const QTextLayout::FormatRange& range : block.layout()->formats())
            if (range.format.fontUnderline() && range.format.foreground().color() == QColor(0, 0, 255))
                out << block.text().mid(range.start, range.length);
    return out;
}

// A record link and a typed address look the same inserted and after the note is loaded again.
TEST_F(NotesEditorTest, AReloadedLinkLooksAsItDidWhenInserted)
{
    // A record link inserted at offset 4 and the typed address must both show as links. The note
    // is then written and loaded twice, and each time the same texts must show as links, with no
    // undo step left behind.
    auto editor = make();
    editor->show();
    editor->loadNote("{\\rtf1 Voir ici, ou http://www.kadrelio.fr/ enfin\\par}");
    // Events are processed before each reading of the layout, so the result does not hang on
    // whether styling comes at once or later.
    QCoreApplication::processEvents();
    QTextCursor at(editor->Memo->document());
    at.setPosition(4);
    recordlink::insert(at, recordlink::Kind::Film, QString::fromUtf8("Le Mépris"), QStringLiteral("12"));
    QCoreApplication::processEvents();
    const QStringList inserted = shownAsLinks(*editor->Memo->document());
    // The record link shows its title with the space replaced by an underscore.
    EXPECT_EQ(inserted, (QStringList{QString::fromUtf8("Le_Mépris"), "http://www.kadrelio.fr/"}));

    for (int load = 0; load < 2; ++load) {
        SCOPED_TRACE(load);
        editor->loadNote(editor->note());
        QCoreApplication::processEvents();
        EXPECT_EQ(shownAsLinks(*editor->Memo->document()), inserted);
    }
    EXPECT_EQ(editor->Memo->document()->isUndoAvailable(), false);
}

// A picture the editor cannot show is a frame of its size; cut and pasted further on, it is written there as the
// group it was read from.
TEST_F(NotesEditorTest, AFrameMovedWithinTheNoteKeepsItsPicture)
{
    // A metafile the editor cannot show becomes an image of its goal size: 1500 twips is 75 pt,
    // which is 100 pixels at 96 per inch. Cut removes the group from the note; pasted at the end,
    // the group appears once, after the last paragraph's text.
    const QByteArray metafile = "{\\pict\\wmetafile8\\picw2646\\pich1323\\picwgoal1500\\pichgoal750 "
                                "010009000003c40000000000a00000000000050000000b0200000000}";
    auto editor = make();
    editor->show();
    editor->loadNote("{\\rtf1 Premier " + metafile + " paragraphe.\\par Dernier paragraphe.\\par}");
    QCoreApplication::processEvents();
    // The picture alone keeps the note editable.
    EXPECT_FALSE(editor->isReadOnlyNote());
    QTextCursor frame(editor->Memo->document());
    // "Premier " is 8 characters, so the frame is the single character at offset 8.
    frame.setPosition(8);
    frame.setPosition(9, QTextCursor::KeepAnchor);
    ASSERT_TRUE(frame.charFormat().isImageFormat());
    EXPECT_DOUBLE_EQ(frame.charFormat().toImageFormat().width(), 100.0);
    editor->Memo->setTextCursor(frame);
    editor->EditCut();
    EXPECT_EQ(editor->note().count(metafile), 0);
    QTextCursor end(editor->Memo->document());
    end.movePosition(QTextCursor::End);
    editor->Memo->setTextCursor(end);
    editor->EditPaste();
    const QByteArray note = editor->note();
    EXPECT_EQ(note.count(metafile), 1) << note.constData();
    EXPECT_GT(note.indexOf(metafile), note.indexOf("Dernier paragraphe."));
}

// The ruler's handles and the link labels watch only the mouse: any other event goes on untouched.
TEST_F(NotesEditorTest, RulerAndLinkLabelsLetOtherEventsThrough)
{
    // Enter, leave, key, hover and tooltip events sent to each handle and link label must leave it
    // in place, start no ruler drag and request no link. A mouse release on LinkGens still
    // requests one.
    auto editor = make();
    editor->show();
    int requests = 0;
    QObject::connect(editor.get(), &NotesEditor::insertFilmLinkRequested, [&] { ++requests; });
    QObject::connect(editor.get(), &NotesEditor::insertGensLinkRequested, [&] { ++requests; });
    for (QWidget* w : std::initializer_list<QWidget*>{editor->FirstInd, editor->LeftInd, editor->RightInd,
                                                      editor->LinkFilm, editor->LinkGens}) {
        SCOPED_TRACE(w->objectName().toStdString());
        const QPoint at = w->pos();
        QEvent enter(QEvent::Enter);
        QEvent leave(QEvent::Leave);
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
        QHoverEvent hover(QEvent::HoverMove, QPointF(2, 2), QPointF(2, 2), QPointF(1, 1));
        QHelpEvent tip(QEvent::ToolTip, QPoint(2, 2), w->mapToGlobal(QPoint(2, 2)));
        for (QEvent* e : std::initializer_list<QEvent*>{&enter, &leave, &key, &hover, &tip})
            QApplication::sendEvent(w, e);
        EXPECT_EQ(w->pos(), at);
        EXPECT_FALSE(editor->RulerDragging);
    }
    EXPECT_EQ(requests, 0);
    EXPECT_EQ(changes, 0);

    // The mouse still works on them.
    press(editor->LinkGens, QEvent::MouseButtonRelease, 2);
    EXPECT_EQ(requests, 1);
}

// Hyperlink fields follow the program's rule for links: a record window for record links, the shell for http,
// https and mailto, a refusal for anything else.
TEST_F(NotesEditorTest, ClickOnAHyperlinkFollowsTheLinkRule)
{
    // FakeShell records what would be opened outside the program. The handler leaves record links
    // alone and passes every other link to openOutsideLink. That opens http, https and mailto in
    // the shell and answers the other two with a shown message.
    platform::FakeShell shell;
    platform::ScopedShell shellGuard{shell};
    auto editor = make();
    editor->show();
    editor->loadNote("{\\rtf1\\ansi Voir {\\field{\\*\\fldinst HYPERLINK \"https://www.example.org/films?id=7&x=1\" }"
                     "{\\fldrslt {\\ul le site}}} ou {\\field{\\*\\fldinst HYPERLINK \"mailto:contact@example.org\"}"
                     "{\\fldrslt un courriel}} mais pas {\\field{\\*\\fldinst HYPERLINK \"file:///etc/passwd\"}"
                     "{\\fldrslt ceci}} ni {\\field{\\*\\fldinst HYPERLINK \"javascript:alert(1)\"}{\\fldrslt cela}}"
                     ".\\par}");
    QStringList clicked;
    QObject::connect(editor.get(), &NotesEditor::URLClick, [&](const QString& link, Qt::MouseButton button) {
        if (button != Qt::LeftButton)
            return;
        clicked << link;
        if (recordlink::kindOf(link) == recordlink::Kind::None)
            recordlink::openOutsideLink(link);
    });
    const QString text = editor->Memo->toPlainText();
    // One click per word, one character into it; "mais" is plain text and reports nothing.
    for (const char* word : {"site", "courriel", "ceci", "cela", "mais"}) {
        QTextCursor c(editor->Memo->document());
        c.setPosition(int(text.indexOf(QString::fromLatin1(word))) + 1);
        const QRect r = editor->Memo->cursorRect(c);
        const QPointF at(r.x() + 2, r.center().y());
        QWidget* viewport = editor->Memo->viewport();
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(type, at, viewport->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &e);
        }
    }
    EXPECT_EQ(clicked, (QStringList{"https://www.example.org/films?id=7&x=1", "mailto:contact@example.org",
                                    "file:///etc/passwd", "javascript:alert(1)"}));
    EXPECT_EQ(shell.opened(), (QStringList{"https://www.example.org/films?id=7&x=1", "mailto:contact@example.org"}));
    ASSERT_EQ(prompter.shown().size(), 2u);
    EXPECT_TRUE(prompter.shown()[0].text.contains("file:///etc/passwd"));
    EXPECT_TRUE(prompter.shown()[1].text.contains("javascript:alert(1)"));
    // And the links are saved as links.
    EXPECT_EQ(editor->note().count("{\\field{\\*\\fldinst HYPERLINK \""), 4);
    EXPECT_EQ(changes, 0);
}

// Typed text takes the caret's face; none of it is written with the name of the desktop's stand-in font.
TEST_F(NotesEditorTest, TypedTextIsWrittenInTheProgramsFace)
{
    // Typed text must be written with the document's default face as \f0, with the face named in
    // the table also present, and never under the family of the application font.
    for (Window window : {Window::Film, Window::Technician}) {
        auto editor = make(window);
        editor->Memo->insertPlainText("du texte");
        const QByteArray note = editor->note();
        EXPECT_TRUE(note.contains("{\\f0\\fnil\\fcharset0 " +
                                  editor->Memo->document()->defaultFont().family().toLatin1() + ";}"))
            << note.constData();
        EXPECT_TRUE(note.contains("\\fnil\\fcharset0 Tahoma;}")) << note.constData();
        EXPECT_FALSE(note.contains(QApplication::font().family().toLatin1() + ";}")) << note.constData();
    }
}

// Notes that once froze the editor: each is read, put into the editor, shown and laid out to its end.
TEST_F(NotesEditorTest, HostileNotesOpenAndAreLaidOut)
{
    // A 3 by 2 red PNG, hex-encoded as \pict data expects it.
    const QByteArray hex = testsupport::encodedPicture(testsupport::filledPicture(3, 2, Qt::red), "PNG").toHex();
    struct Case {
        const char* name;
        QByteArray note;
        qsizetype visibleLength;
    };
    // Each case pushes one layout quantity far out: spacing, a picture's goal size, group count,
    // paragraph count, picture count, or indents wider than the page. So 300000 one-x groups give
    // 300000; 3000 one-x paragraphs with 2999 breaks give 5999; 300000 copies of "mot " give
    // 1,200,000.
    const Case cases[] = {
        {"spacing above", "{\\rtf1\\sb199999982 x\\par y\\par}", 3},
        {"spacing below", "{\\rtf1\\pard\\sa199999982 x\\par\\sa199999982 y\\par}", 3},
        {"a picture's shown size", "{\\rtf1{\\pict\\pngblip\\picwgoal99999999\\pichgoal99999999 " + hex + "}\\par}", 1},
        {"300,000 groups", "{\\rtf1 " + QByteArray("{\\b x}").repeated(300000) + "}", 300000},
        {"tall paragraphs", "{\\rtf1 " + QByteArray("\\pard\\sb31680\\sa31680\\fs3276 x\\par ").repeated(3000) + "}",
         2 * 3000 - 1},
        {"tall pictures",
         "{\\rtf1 " +
             QByteArray("\\pard{\\pict\\pngblip\\picwgoal31680\\pichgoal31680 " + hex + "}\\par ").repeated(5000) + "}",
         2 * 5000 - 1},
        {"indents leaving no room", "{\\rtf1\\pard\\li31680\\ri31680 " + QByteArray("mot ").repeated(300000) + "\\par}",
         4 * 300000},
    };
    auto editor = make();
    editor->show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One editor takes each note in turn, so each load must replace the one before. The layout
        // height must be positive and under the fixed bound, and a repaint must finish.
        editor->loadNote(c.note);
        QCoreApplication::processEvents();
        QTextDocument* doc = editor->Memo->document();
        const QSizeF size = doc->documentLayout()->documentSize();
        EXPECT_GT(size.height(), 0);
        EXPECT_LT(size.height(), 8'000'000);
        EXPECT_EQ(rtf::visibleText(*doc).size(), c.visibleLength);
        editor->Memo->viewport()->repaint();
    }
    // Loading raises no change in any case.
    EXPECT_EQ(changes, 0);
}

// What a bound changed must never be saved over the note: the editor shows what it read, read-only, says why,
// and gives back the bytes it was loaded from. A note within the bounds is edited and written as ever.
TEST_F(NotesEditorTest, ANoteHeldWithinABoundShowsReadOnlyAndGivesBackItsBytes)
{
    auto editor = make();
    editor->show();
    // For each note from overBoundNotes the editor must turn read-only and show the notice with
    // that bound's text. It must disable formatting, paste and link commands, ignore typing and
    // give back the loaded bytes exactly, with no change raised.
    for (const testsupport::OverBoundNote& c : testsupport::overBoundNotes()) {
        SCOPED_TRACE(c.name);
        editor->loadNote(c.rtf);
        QCoreApplication::processEvents();
        EXPECT_TRUE(editor->isReadOnlyNote());
        EXPECT_TRUE(editor->Memo->isReadOnly());
        EXPECT_TRUE(editor->ReadOnlyNotice->isVisible());
        EXPECT_TRUE(editor->ReadOnlyNotice->text().startsWith(
            QString::fromUtf8("Cette note dépasse les limites de l'éditeur (")));
        EXPECT_TRUE(editor->ReadOnlyNotice->text().contains(QString::fromUtf8(c.notice)))
            << editor->ReadOnlyNotice->text().toStdString();
        for (QWidget* command : {static_cast<QWidget*>(editor->BoldButton), static_cast<QWidget*>(editor->FontSize),
                                 static_cast<QWidget*>(editor->PasteButton), static_cast<QWidget*>(editor->LinkFilm)})
            EXPECT_FALSE(command->isEnabled()) << command->objectName().toStdString();
        // Typing changes nothing; the note comes back byte for byte.
        editor->Memo->setFocus();
        // Keys still reach the read-only memo; they must leave the document unmodified.
        QTest::keyClicks(editor->Memo, QStringLiteral("abc"));
        QTest::keyClick(editor->Memo, Qt::Key_Return);
        EXPECT_FALSE(editor->Memo->document()->isModified());
        EXPECT_EQ(editor->note(), c.rtf);
    }
    EXPECT_EQ(changes, 0);

    // Cleared, the note is the editor's again.
    editor->FileNew();
    EXPECT_FALSE(editor->isReadOnlyNote());
    EXPECT_FALSE(editor->Memo->isReadOnly());
    EXPECT_FALSE(editor->ReadOnlyNotice->isVisible());
    EXPECT_TRUE(editor->BoldButton->isEnabled());

    // Within the bounds: editable, no notice, written from what it shows.
    const QByteArray within =
        testsupport::noteOf(QByteArray("{\\fs72 Titre}\\par texte\\par\\fi-360\\li720 point\\par").repeated(1000));
    editor->loadNote(within);
    QCoreApplication::processEvents();
    EXPECT_FALSE(editor->isReadOnlyNote());
    EXPECT_FALSE(editor->Memo->isReadOnly());
    EXPECT_FALSE(editor->ReadOnlyNotice->isVisible());
    const QByteArray written = editor->note();
    EXPECT_EQ(written, rtf::write(*editor->Memo->document()));
    QTextDocument back;
    EXPECT_EQ(rtf::read(written, back), rtf::Limits());
    EXPECT_EQ(rtf::visibleText(back), rtf::visibleText(*editor->Memo->document()));
    // The last heading keeps its size.
    QTextCursor heading(back.findBlockByNumber(back.blockCount() - 3));
    heading.movePosition(QTextCursor::NextCharacter);
    EXPECT_EQ(heading.block().text(), "Titre");
    EXPECT_DOUBLE_EQ(heading.charFormat().fontPointSize(), 36.0);
}

// A paragraph too long for one block is shown in pieces; a paragraph break typed inside a piece is kept, and
// the pieces are saved as one paragraph.
TEST_F(NotesEditorTest, ParagraphBreakTypedInAPieceStartsAParagraph)
{
    auto editor = make();
    editor->show();
    // 5000 four-character words make one 20000-character paragraph, then a short one follows.
    const QByteArray words = QByteArray("mot ").repeated(5000);
    editor->loadNote("{\\rtf1 " + words + "\\par fin\\par}");
    QTextDocument* doc = editor->Memo->document();
    ASSERT_GT(doc->blockCount(), 2);
    // The pieces still save as two \par, one per real paragraph.
    EXPECT_EQ(editor->note().count("\\par\r\n"), 2);

    // The second block continues the first paragraph, as rtf::continuesParagraph reports.
    const QTextBlock piece = doc->findBlockByNumber(1);
    ASSERT_TRUE(rtf::continuesParagraph(piece));
    QTextCursor cursor(piece);
    cursor.setPosition(piece.position() + 8);
    editor->Memo->setTextCursor(cursor);
    // Enter typed 8 characters into that piece must be saved as a third paragraph. Reading back
    // must give two line breaks with no character lost.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(editor->Memo, &enter);
    EXPECT_GE(changes, 1);
    const QByteArray note = editor->note();
    EXPECT_EQ(note.count("\\par\r\n"), 3);
    QTextDocument back;
    rtf::read(note, back);
    const QString text = rtf::visibleText(back);
    EXPECT_EQ(text.count(u'\n'), 2);
    EXPECT_EQ(QString(text).remove(u'\n'), QString::fromLatin1(words) + "fin");
}

// Every line of the memo is as tall as its font's accented capitals and descenders: an accented capital is drawn
// whole inside its own line, on the first line too, as the note is typed, formatted and loaded again; the room is
// the layout's, never stored, and no step of the undo history.
TEST_F(NotesEditorTest, AccentedCapitalsShowWholeOnEveryLineAndTheNoteKeepsItsBytes)
{
    // The notes' face, whose ascent leaves the accents of the capitals above the line.
    for (const char* file : {"/usr/share/wine/fonts/tahoma.ttf"})
        if (QFile::exists(QString::fromLatin1(file)))
            QFontDatabase::addApplicationFont(QString::fromLatin1(file));
    // An accented capital on the first line, an empty line, then another accented capital: both
    // the first line and a line after an empty one are checked.
    const QString text = QString::fromUtf8("École\n\nÔscar Muller");
    // Reads the first fragment's format, or the block's own when the block is empty, and fills
    // unset properties from the document's default font.
    auto fontOf = [](const QTextBlock& block) {
        const QTextCharFormat format =
            block.begin().atEnd() ? block.charFormat() : block.begin().fragment().charFormat();
        return format.font().resolve(block.document()->defaultFont());
    };
    // Each block's row from blockRow must be at least fullLineHeight of its font.
    auto expectFullHeights = [&](NotesEditor& editor) {
        const QTextDocument* doc = editor.Memo->document();
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
            EXPECT_GE(testsupport::blockRow(block).height(), lines::fullLineHeight(fontOf(block)))
                << block.blockNumber();
    };

    auto typed = make();
    typed->show();
    typed->Memo->insertPlainText(text);
    expectFullHeights(*typed);
    // A larger size given to a line raises its height in the same undo step; one undo takes both back.
    QTextDocument* doc = typed->Memo->document();
    // The last line is set to 30 points through the size box. One undo must lower its height and
    // redo must restore the same height, so size and height share one undo step.
    QTextCursor last(doc->lastBlock());
    last.select(QTextCursor::BlockUnderCursor);
    typed->Memo->setTextCursor(last);
    typed->FontSize->setText(QStringLiteral("30"));
    expectFullHeights(*typed);
    const int tall = testsupport::blockRow(doc->lastBlock()).height();
    typed->Memo->undo();
    EXPECT_LT(testsupport::blockRow(doc->lastBlock()).height(), tall);
    expectFullHeights(*typed);
    typed->Memo->redo();
    EXPECT_EQ(testsupport::blockRow(doc->lastBlock()).height(), tall);
    typed->Memo->undo();
    // After undoing the size, the note holds only the typed text. One more undo empties the memo,
    // so the typing was one step. The note must contain neither \sl nor \sb, so the extra room is
    // layout only.
    const QByteArray note = typed->note();
    // The next undo takes the whole typing back.
    typed->Memo->undo();
    EXPECT_EQ(typed->Memo->toPlainText(), QString());
    EXPECT_FALSE(note.contains("\\sl")) << note.constData();
    EXPECT_FALSE(note.contains("\\sb")) << note.constData();

    // Loaded again: the same bytes come back, and the lines show whole.
    changes = 0;
    // Loaded again, the same bytes come back with no change raised and no undo step.
    auto loaded = make();
    loaded->show();
    loaded->loadNote(note);
    QCoreApplication::processEvents();
    EXPECT_EQ(loaded->note(), note);
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(loaded->Memo->document()->isUndoAvailable());
    EXPECT_EQ(loaded->Memo->toPlainText(), text);
    expectFullHeights(*loaded);

    // Focus is cleared so no caret is drawn into the grab.
    loaded->Memo->clearFocus();
    const QImage shot = loaded->Memo->viewport()->grab().toImage();
    const QTextDocument* shown = loaded->Memo->document();
    // For each line, darkRows finds the dark rows within the first letter's width inside the
    // line's box, with -1 as first row when there are none. An empty line must hold no ink.
    // Otherwise the first dark row must lie below the box top and the inked height must equal
    // wholeTextHeight, showing nothing is clipped.
    for (QTextBlock block = shown->begin(); block.isValid(); block = block.next()) {
        SCOPED_TRACE(block.blockNumber());
        const QRect box = testsupport::blockRow(block);
        const QFont font = fontOf(block);
        const QString capital = block.text().left(1);
        const int width = QFontMetrics(font).horizontalAdvance(capital.isEmpty() ? QStringLiteral("O") : capital);
        const std::pair<int, int> rows = testsupport::darkRows(shot, QRect(box.left(), box.top(), width, box.height()));
        if (capital.isEmpty()) {
            // Nothing of the next line's accent in an empty line's box.
            EXPECT_EQ(rows.first, -1);
            continue;
        }
        ASSERT_GE(rows.first, 0);
        EXPECT_GT(rows.first, box.top()) << "the accent touches the line's top";
        EXPECT_EQ(rows.second - rows.first + 1, testsupport::wholeTextHeight(font, capital)) << "clipped";
    }
}

} // namespace
