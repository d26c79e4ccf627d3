// The film window's titles (the duplicate-title check, other titles, the balloon, the title clipboard), the tag
// memo's keys and drops, the record links inserted into the rich texts, and the double clicks that search the
// films sharing a value of the shown film.
#include "app/records/FilmForm.h"

#include "app/core/DataKadr.h"
#include "app/core/DragFormats.h"
#include "app/core/FormatsLocaux.h"
#include "app/core/MainForm.h"
#include "app/records/NotesEditor.h"
#include "app/records/RecordLink.h"
#include "app/records/StringGrid.h"
#include "common/fb/Error.h"
#include "common/text/TextHelpers.h"
#include "platform/Prompter.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

namespace {

// The search-result windows of films.
constexpr int Films = 0;

// While the other titles' balloon is up, a menu that opens (the titles menu, a context menu, the menu bar's) closes
// it: the balloon lasts long and would stay drawn over the menu's entries.
class BalloonMenuWatch : public QObject {
public:
    static void start()
    {
        if (!s_watch)
            s_watch = new BalloonMenuWatch;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Show && qobject_cast<QMenu*>(watched)) {
            stop();
            // hideText() alone lets the balloon fade out over the menu.
            QToolTip::hideText();
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String("qtooltip_label"))
                    w->hide();
        } else if (e->type() == QEvent::Hide && watched->objectName() == QLatin1String("qtooltip_label")) {
            stop();
        }
        return false;
    }

private:
    BalloonMenuWatch() : QObject(qApp) { qApp->installEventFilter(this); }
    void stop()
    {
        qApp->removeEventFilter(this);
        s_watch = nullptr;
        deleteLater();
    }
    static inline BalloonMenuWatch* s_watch = nullptr;
};

} // namespace

// Each call builds a new PopTitre menu and installs this form as event filter on the listed
// controls, so it is meant to run once, after those widgets exist; every pointer in the lists is
// dereferenced.
void TFilmForm::connectTitles()
{
    PopTitre = new QMenu(this);
    PopTitre->setObjectName(QStringLiteral("PopTitre"));
    QAction* manage = PopTitre->addAction(QStringLiteral("Gestion des Titres"));
    manage->setObjectName(QStringLiteral("GestiondesTitres1"));
    QAction* quick = PopTitre->addAction(QStringLiteral("Ajout Rapide titre"));
    quick->setObjectName(QStringLiteral("AjoutRapidetitre1"));
    PopTitre->addSeparator();
    QMenu* edition = PopTitre->addMenu(QStringLiteral("Edition"));
    QAction* copy = edition->addAction(QStringLiteral("Copier"));
    copy->setObjectName(QStringLiteral("Copier1"));
    copy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    QAction* cut = edition->addAction(QStringLiteral("Couper"));
    cut->setObjectName(QStringLiteral("Couper1"));
    cut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
    QAction* paste = edition->addAction(QStringLiteral("Coller"));
    paste->setObjectName(QStringLiteral("Coller1"));
    paste->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    connect(manage, &QAction::triggered, this, &TFilmForm::GestiondesTitres1Click);
    connect(quick, &QAction::triggered, this, &TFilmForm::JvgLblTitrePlusClick);
    connect(copy, &QAction::triggered, this, &TFilmForm::Copier1Click);
    connect(cut, &QAction::triggered, this, &TFilmForm::Couper1Click);
    connect(paste, &QAction::triggered, this, &TFilmForm::Coller1Click);

    // Each control listed here sends its events to this form. titlesEventFilter then dispatches
    // them by which widget they came from.
    for (QWidget* w : std::initializer_list<QWidget*>{LblTitre, JvgLblTitrePlus, TitreFilm, TitreOriginal, JvgLabel2,
                                                      GenreFilm, JvgLabel9, PaysTournage, JvgLabel6, Prod, JvgLabel13,
                                                      Annee, LblNote, LesTags, JvgLabel1, JvgLabel10})
        w->installEventFilter(this);
    // The memo's mouse, drag and drop events arrive on its viewport rather than on the memo, so
    // the viewport is filtered as well, and the memo is told to accept drops.
    LesTags->viewport()->installEventFilter(this);
    LesTags->setAcceptDrops(true);
    // An editable combo receives double clicks in its inner line edit. A non-editable combo has no
    // line edit, hence the null check.
    if (GenreFilm->lineEdit())
        GenreFilm->lineEdit()->installEventFilter(this);
    // The titles menu pops up on a right click over the title label, the title edit and the
    // add-title label.
    for (QWidget* w :
         {static_cast<QWidget*>(LblTitre), static_cast<QWidget*>(TitreFilm), static_cast<QWidget*>(JvgLblTitrePlus)})
        connectTitleMenu(w);
}

void TFilmForm::connectTitleMenu(QWidget* control)
{
    // With CustomContextMenu the widget emits customContextMenuRequested with a position local to
    // itself. The position is mapped to global coordinates before PopTitre pops up there.
    control->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(control, &QWidget::customContextMenuRequested, this,
            [this, control](const QPoint& at) { PopTitre->popup(control->mapToGlobal(at)); });
}

bool TFilmForm::showsOtherTitles(const QWidget* control) const
{
    // A null control yields false. These are the controls whose hover shows the other-titles
    // balloon, and whose own plain tooltip is suppressed.
    return control && (control == LblTitre || control == TitreFilm || control == LeTitreDuFilm2 ||
                       control == LeTitreDuFilm3 || control == LeTitreDuFilm4);
}

// Returns true when the event is consumed and false to let normal handling go on. Objects that are
// not widgets pass straight through.
bool TFilmForm::titlesEventFilter(QObject* watched, QEvent* e)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return false;
    // Events for the tag memo may come from the memo or from its viewport, and both count as the
    // memo.
    const bool tagsMemo = widget == LesTags || widget == LesTags->viewport();
    switch (e->type()) {
    // Leaving either title edit runs the duplicate-title check. False is returned so the focus
    // change itself still happens.
    case QEvent::FocusOut:
        if (widget == TitreFilm || widget == TitreOriginal)
            TitreFilmExit(static_cast<QLineEdit*>(widget));
        return false;
    case QEvent::MouseButtonDblClick:
        // A double click on a value control or on its label starts the search for that value.
        // Handled double clicks are consumed; any other widget falls through with false.
        if (widget == JvgLabel2 || widget == GenreFilm || (GenreFilm && widget == GenreFilm->lineEdit()))
            GenreFilmDblClick();
        else if (tagsMemo)
            LesTagsDblClick();
        else if (widget == JvgLabel9 || widget == PaysTournage)
            PaysTournageDblClick();
        else if (widget == LblNote)
            JvgCheckBox1DblClick();
        else if (widget == JvgLabel6 || widget == Prod)
            ProdDblClick();
        else if (widget == JvgLabel13 || widget == Annee)
            AnneeDblClick();
        else
            return false;
        return true;
    case QEvent::MouseButtonRelease:
        // Only a left-button release counts as a click on these labels; other buttons are not
        // consumed.
        if (static_cast<QMouseEvent*>(e)->button() != Qt::LeftButton)
            return false;
        if (widget == JvgLblTitrePlus)
            JvgLblTitrePlusClick();
        else if (widget == JvgLabel1)
            BtLFClick();
        else if (widget == JvgLabel10)
            BtLGClick();
        else
            return false;
        return true;
    case QEvent::Enter:
        // Hovering schedules the delayed balloon, and leaving hides any tooltip at once. Neither
        // event is consumed.
        if (showsOtherTitles(widget))
            showOtherTitlesBalloon(widget);
        return false;
    case QEvent::Leave:
        if (showsOtherTitles(widget))
            QToolTip::hideText();
        return false;
    case QEvent::ToolTip:
        // The other titles show in the balloon only, never as the control's plain hint.
        return showsOtherTitles(widget);
    case QEvent::KeyPress:
        // Only the tag memo's own key events reach here, not its viewport's.
        if (widget == LesTags) {
            auto* key = static_cast<QKeyEvent*>(e);
            // Every key moves the synopsis's caret to its end, as the memo's key handler always has.
            Synopsys->moveCursor(QTextCursor::End);
            // Return or Enter in the tag memo is consumed and moves focus to the synopsis, so no
            // line break goes into the tags.
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                Synopsys->setFocus();
                return true;
            }
            // Editing keys and keys that produce text reset LesTagsTag to -1. Arrows and lone
            // modifiers have empty text and leave it unchanged.
            if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete || !key->text().isEmpty())
                LesTagsTag = -1;
        }
        return false;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
        // Drags over any other control are left to default handling.
        if (!tagsMemo)
            return false;
        auto* drop = static_cast<QDropEvent*>(e);
        const std::optional<DraggedRow> row = draggedRefTableRow(drop->mimeData());
        // Only a dragged reference-table row whose number is 20 is taken. Accepting it on
        // DragEnter and DragMove as well is what lets Qt deliver the Drop.
        if (!row || row->number != 20)
            return false;
        drop->acceptProposedAction();
        if (e->type() == QEvent::Drop) {
            QString text = LesTags->toPlainText();
            // A ' ; ' separator goes in unless the memo is blank or already ends in ';'. Example:
            // 'A ; B' plus dropped 'C' gives 'A ; B ; C', while 'A ;' plus 'C' gives 'A ;C'.
            if (!text.trimmed().isEmpty() && !text.trimmed().endsWith(u';'))
                text += QStringLiteral(" ; ");
            LesTags->setPlainText(text + row->label);
            LesTagsTag = -1;
            // After the drop this film's sub-window is shown and made the active one in the MDI
            // area.
            if (QMdiSubWindow* sub = subWindow()) {
                sub->show();
                m_mainForm.MdiArea->setActiveSubWindow(sub);
            }
        }
        return true;
    }
    default:
        return false;
    }
}

// ---- titles

void TFilmForm::TitreFilmExit(QLineEdit* edit)
{
    // The check runs only for a film not saved yet (number 0), with non-empty text and a database.
    // A saved film never gets it.
    if (FilmNumber != 0 || edit->text().isEmpty() || !DataKadr)
        return;
    // LblTitre guards the title edit and LblTitreOri the original-title edit. Their Tag and
    // CheckedTitle properties remember the last text checked, so leaving the field again with the
    // same text does nothing.
    QLabel* guard = edit == TitreFilm ? LblTitre : LblTitreOri;
    if (guard->property("Tag").toInt() == 1 && guard->property("CheckedTitle").toString() == edit->text())
        return;
    // The text is marked as checked before the query. A failing query, or a prompt the user
    // declined, is therefore not repeated for the same text.
    guard->setProperty("CheckedTitle", edit->text());
    guard->setProperty("Tag", 1);
    std::vector<int> found;
    try {
        // The text is trimmed first. The second argument tells the query whether the main title
        // (true) or the original title is being checked.
        found = queries().duplicateTitles(edit->text().trimmed(), edit == TitreFilm);
    } catch (const fb::Error& e) {
        platform::prompter().error(platform::AppTitle, e.message());
        return;
    }
    // FoundFilms is emptied on every check and refilled only with the numbers opened after a yes.
    FoundFilms.clear();
    if (!found.empty()) {
        if (!platform::prompter().askYesNo(
                QStringLiteral("Confirmation"),
                QStringLiteral("La base contient des films\r\navec ce titre !\r\nVoulez vous les visualiser ???")))
            return;
        // The films are opened here, one after the other: the window work stays on this thread.
        QPoint origin = subWindow() ? subWindow()->pos() : pos();
        // Each window opened here is cascaded 20 pixels further from this window's position: 20,
        // 40, 60 and so on. A film that was already open keeps its place, but still takes its
        // offset step.
        int offset = 20;
        for (int n : found) {
            OpenOptions options;
            options.moveFound = false;
            options.setCurrent = false;
            const bool wasOpen = m_mainForm.findChildByClassAndNumber("TFilmForm", n) != nullptr;
            TFilmForm* opened = OpenFilmWindow(n, this, options);
            if (opened && opened->subWindow() && !wasOpen) {
                opened->subWindow()->move(origin + QPoint(offset, offset));
                keepInsideArea(opened->subWindow());
            }
            FoundFilms << n;
            offset += 20;
        }
        // Focus returns to the edited title after the windows have opened.
        edit->setFocus();
    }
    // If the active MDI child is then a saved film form, the save, undo and Enregistrer1 commands
    // are turned off.
    if (auto* active = qobject_cast<TFilmForm*>(m_mainForm.activeChild()); active && active->FilmNumber > 0) {
        m_mainForm.BtnSave->setEnabled(false);
        m_mainForm.BtnUndo->setEnabled(false);
        m_mainForm.Enregistrer1->setEnabled(false);
    }
}

void TFilmForm::JvgLblTitrePlusClick()
{
    // Another title is stored with its film's number: a film not saved yet has none.
    if (FilmNumber <= 0 || !DataKadr)
        return;
    // Nothing is added if the prompt is cancelled or the answer is blank.
    const std::optional<QString> answer = platform::prompter().input(QString::fromUtf8("Ajout titre Supplémentaire"),
                                                                     QStringLiteral("Le titre :"), QString());
    if (!answer || answer->trimmed().isEmpty())
        return;
    try {
        // After the insert the whole list is read back, so the record and the displayed titles
        // match what the database holds.
        writer().addOtherTitle(FilmNumber, *answer);
        const QStringList titles = queries().otherTitles(FilmNumber);
        m_record.autresTitres = titles;
        fillOtherTitles(titles);
    } catch (const fb::Error& e) {
        platform::prompter().error(platform::AppTitle, e.message());
    }
}

void TFilmForm::GestiondesTitres1Click()
{
    // Opens only for a saved film, and only when the main form provides the window opener.
    if (FilmNumber > 0 && m_mainForm.openOtherTitlesWindow)
        m_mainForm.openOtherTitlesWindow(FilmNumber, this);
}

void TFilmForm::Copier1Click()
{
    // Copies the whole title field, not the selection, after clearing the clipboard.
    QApplication::clipboard()->clear();
    QApplication::clipboard()->setText(TitreFilm->text());
}

void TFilmForm::Couper1Click()
{
    // Cut also works on the whole title: the title is copied, then the field is emptied.
    Copier1Click();
    TitreFilm->clear();
}

void TFilmForm::Coller1Click()
{
    // Replaces the whole title with the clipboard text rather than inserting it at the caret.
    TitreFilm->setText(QApplication::clipboard()->text());
}

void TFilmForm::showOtherTitlesBalloon(QWidget* control)
{
    // The QPointer becomes null if the control is destroyed during the 500 ms delay, which the
    // lambda checks before using it.
    QPointer<QWidget> target(control);
    QTimer::singleShot(500, this, [this, target] {
        // The balloon shows only if the pointer is still inside the control after half a second,
        // no popup is open, and the title edit's tooltip holds other titles.
        if (!target || !target->rect().contains(target->mapFromGlobal(QCursor::pos())))
            return;
        // Not over an open menu.
        if (QApplication::activePopupWidget())
            return;
        const QString hint = TitreFilm->toolTip();
        if (hint.isEmpty())
            return;
        // The balloon is anchored at the control's bottom-left corner. The hint is HTML-escaped
        // first, then its CRLF separators become <br>, and the 100000 ms display time keeps it up
        // while the pointer stays.
        QToolTip::showText(target->mapToGlobal(QPoint(0, target->height())),
                           QStringLiteral("<b>Autres Titres</b><br>") + hint.toHtmlEscaped().replace("\r\n", "<br>"),
                           target, QRect(), 100000);
        // The menu watch starts only if the balloon actually appeared.
        if (QToolTip::isVisible())
            BalloonMenuWatch::start();
    });
}

// ---- record links

void TFilmForm::insertRecordLink(QTextEdit* target, bool film)
{
    // Nothing happens without an editor or a database, or when the editor is read-only.
    if (!target || !DataKadr || target->isReadOnly())
        return;
    const std::optional<QString> answer =
        film ? platform::prompter().input(QString::fromUtf8("Le film à lier"), QStringLiteral("NumFilm :"),
                                          QStringLiteral("0"))
             : platform::prompter().input(QString::fromUtf8("L'Artiste à lier"), QStringLiteral("NumGens :"),
                                          QStringLiteral("0"));
    // A cancelled prompt or the default '0' stops here. Any other answer is looked up, and a
    // number with no name inserts nothing.
    if (!answer || *answer == QLatin1String("0"))
        return;
    const std::optional<QString> name = queries().recordName(film, *answer);
    if (!name)
        return;
    QTextCursor cursor = target->textCursor();
    // The link replaces any selected text, and the caret is left after the inserted link.
    cursor.removeSelectedText();
    recordlink::insert(cursor, film ? recordlink::Kind::Film : recordlink::Kind::Gens, *name, *answer);
    cursor.clearSelection();
    target->setTextCursor(cursor);
}

void TFilmForm::BtLFClick()
{
    insertRecordLink(TitreRoman, true);
}

void TFilmForm::BtLGClick()
{
    insertRecordLink(TitreRoman, false);
}

void TFilmForm::ToolButton3Click()
{
    // The page is switched first, then the film link goes into Observation.
    ensurePage(1);
    insertRecordLink(Observation, true);
}

void TFilmForm::ToolButton4Click()
{
    // Same as ToolButton3Click, but the link inserted into Observation is to an artist.
    ensurePage(1);
    insertRecordLink(Observation, false);
}

// ---- the double-click searches

void TFilmForm::searchFilms(const QString& kind, int code, const QString& value)
{
    // Each double-click search goes through the main form's opener, when one is set, with a column
    // name, a numeric code and the value to match.
    if (m_mainForm.openSearchWindow)
        m_mainForm.openSearchWindow(Films, kind, code, value, this);
}

void TFilmForm::GenreFilmDblClick()
{
    searchFilms(QStringLiteral("CATEGORIE"), 10, GenreFilm->currentText());
}

// Returns the text between the ';' before the caret and the ';' at or after it, blanks included.
// Example: memo 'a ; bc ; d' with caret 5 gives before 2 and after 7, so start 3, and the result
// is ' bc '.
QString TFilmForm::TagAt(const QString& memo, int caret)
{
    // The caret is clamped into the memo's range before searching.
    caret = std::clamp(caret, 0, int(memo.size()));
    const qsizetype before = memo.lastIndexOf(u';', caret - 1);
    const qsizetype after = memo.indexOf(u';', caret);
    const qsizetype start = before < 0 ? 0 : before + 1;
    const qsizetype end = after < 0 ? memo.size() : after;
    return memo.mid(start, end - start);
}

void TFilmForm::LesTagsDblClick()
{
    // The caret position used is the one the double click left in the memo.
    const QString tag = TagAt(LesTags->toPlainText(), LesTags->textCursor().position());
    // Tags are stored trimmed: the blanks around a name in the memo are not part of it.
    if (tag.trimmed().isEmpty())
        return;
    searchFilms(QStringLiteral("TAG_FILM"), 20, tag.trimmed());
}

void TFilmForm::DistributeurGridDblClick()
{
    // Column 1 of the current row holds the distributor's name. A blank cell starts no search.
    const QString name = DistributeurGrid->cells(1, DistributeurGrid->currentRowIndex()).trimmed();
    if (name.isEmpty())
        return;
    searchFilms(QStringLiteral("DISTRIBUTEUR"), 50, name);
}

void TFilmForm::PaysTournageDblClick()
{
    searchFilms(QStringLiteral("PAYS"), 90, PaysTournage->text());
}

void TFilmForm::JvgCheckBox1DblClick()
{
    // Searches by the current star rating, passed as its decimal text.
    searchFilms(QStringLiteral("NOTE"), 100, QString::number(StarRating()));
}

void TFilmForm::ProdDblClick()
{
    QString typed = Prod->text();
    // Only the first character from this list found in the text is replaced, though every
    // occurrence of it is. Example: with '/' as the locale separator, 'd.m.y' becomes 'd/m/y'.
    for (const QChar c : QStringLiteral(" -/:!\\.;|+")) {
        if (typed.contains(c)) {
            typed.replace(c, FormatsLocaux.dateSeparator, Qt::CaseInsensitive);
            break;
        }
    }
    const std::optional<QDate> day =
        text::ParseTypedDate(typed, text::dateFormatFromPattern(FormatsLocaux.shortDateFormat));
    // A text that does not parse in the locale's short date format shows an error and starts no
    // search.
    if (!day) {
        platform::prompter().error(platform::AppTitle, QStringLiteral("Erreur Date"));
        return;
    }
    // Qt numbers weekdays Monday 1 to Sunday 7, so 1-w and 7-w reach the Monday and Sunday of the
    // same week. A Wednesday (3) goes back 2 days and forward 4.
    const int w = day->dayOfWeek();
    const QDate monday = day->addDays(1 - w);
    const QDate sunday = day->addDays(7 - w);
    // The value is a quoted range of the form 'yyyy-MM-dd' AND 'yyyy-MM-dd'.
    searchFilms(QStringLiteral("SORTIEHEBDO"), 110,
                QLatin1Char('\'') + monday.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("' AND '") +
                    sunday.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('\''));
}

void TFilmForm::AnneeDblClick()
{
    // The year field's text is searched as typed.
    searchFilms(QStringLiteral("PROD"), 130, Annee->text());
}
