/*
 * Builds print previews of a film or a person record: a fixed-size white sheet of labels, memos
 * and pictures inside an MDI child, which prints by painting each control onto the printer.
 * TPrintForm holds the sheet, the print button and a pair of rich and plain memos, swapping them
 * while printing. The subclasses place their controls in their constructors, and fill copies the
 * record window's values into those controls and stacks the blocks by their content. MemoLayout
 * repeats how a plain memo wraps its lines, so that cutToShownLines cuts a text where the screen
 * does and paintSheet prints the same lines the screen shows. Imprimer2Click keeps one preview per
 * record number, creating and filling it or bringing the open one forward.
 */
#include "app/admin/PrintPreview.h"

#include "app/core/Images.h"
#include "app/core/LineMetrics.h"
#include "app/core/MainForm.h"
#include "app/core/SharedValues.h"
#include "app/records/FilmData.h"
#include "app/records/FilmForm.h"
#include "app/records/GensForm.h"
#include "app/records/NotesEditor.h"
#include "app/records/PersonForm.h"
#include "app/records/RecordForm.h"
#include "app/records/Rtf.h"
#include "app/records/StringGrid.h"
#include "platform/Prompter.h"
#include "platform/SafeFile.h"
#include "platform/Shell.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// A blue caption at a fixed place, owned by its parent.
QLabel* heading(const QString& text, QWidget* parent, const QRect& at)
{
    auto* l = new QLabel(text, parent);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, Qt::blue);
    l->setPalette(p);
    l->setGeometry(at);
    return l;
}

// An empty value label named after the field it shows; fill sets its text later.
QLabel* value(const char* name, QWidget* parent, const QRect& at)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(at);
    return l;
}

// The record's name at the head of a sheet, in bold 13 points.
QLabel* sheetTitle(const char* name, QWidget* sheet)
{
    QLabel* l = value(name, sheet, QRect(10, 10, 390, 28));
    QFont title = l->font();
    title.setBold(true);
    title.setPointSize(13);
    l->setFont(title);
    return l;
}

// How a plain memo of the sheet lays its text out, as the memo itself does: one layout per paragraph, wrapped at
// the memo's width (or not at all), lines one under the other from its top, each of the full line height with the
// room above its text.
class MemoLayout {
public:
    MemoLayout(const QString& text, const QFont& font, qreal width) : m_lineHeight(TPrintForm::lineHeight(font))
    {
        // start is where each paragraph begins in the whole text, one past the previous newline,
        // so in "ab\ncd" the second paragraph starts at 3.
        qsizetype start = 0;
        for (const QString& paragraph : text.split(u'\n')) {
            auto layout = std::make_unique<QTextLayout>(paragraph, font);
            QTextOption option;
            // A width of 0 means no wrapping, and lines are then given a width far larger than any
            // sheet.
            option.setWrapMode(width > 0 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
            layout->setTextOption(option);
            layout->beginLayout();
            for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
                line.setLineWidth(width > 0 ? width : qreal(INT_MAX) / 256);
                const qreal top = qreal(m_lines.size()) * m_lineHeight;
                line.setPosition(QPointF(0, top + m_lineHeight - line.height()));
                m_lines.push_back({line, start + line.textStart()});
            }
            layout->endLayout();
            // The layouts are kept alive, because each QTextLine in m_lines refers into its
            // paragraph's layout.
            m_paragraphs.push_back(std::move(layout));
            start += paragraph.size() + 1;
        }
    }

    int lineCount() const { return int(m_lines.size()); }
    // The lines that lie wholly inside the first `height` pixels.
    int linesWithin(qreal height) const { return std::min(lineCount(), int((height + 0.5) / m_lineHeight)); }
    // Where line i ends in the text (its paragraph's line break excluded).
    qsizetype endOf(int i) const { return m_lines[i].start + m_lines[i].line.textLength(); }
    // Draws the first `lines` lines, never more than exist, each at its own position offset by
    // origin.
    void draw(QPainter& painter, const QPointF& origin, int lines) const
    {
        for (int i = 0; i < lines && i < lineCount(); ++i)
            m_lines[i].line.draw(&painter, origin);
    }

private:
    struct Line {
        QTextLine line;
        qsizetype start;
    };
    std::vector<std::unique_ptr<QTextLayout>> m_paragraphs;
    std::vector<Line> m_lines;
    // Every line's slot is this height, taken from TPrintForm::lineHeight for the font.
    int m_lineHeight;
};

// The width a plain memo wraps its text at; 0 when it does not wrap.
int wrapWidth(const QTextEdit* memo)
{
    if (memo->lineWrapMode() == QTextEdit::NoWrap)
        return 0;
    // The memo's width minus its frame and document margin on both sides; a 390-pixel list memo
    // with no frame and a margin of 0 wraps at 390.
    return memo->width() - 2 * memo->frameWidth() - 2 * int(memo->document()->documentMargin());
}

// A list of the sheet: plain text, read-only, no border, no wrap, at most 2500 characters, showing from its first
// line, each line of the full line height.
QTextEdit* listMemo(const char* name, QWidget* parent, const QRect& at)
{
    auto* m = new QTextEdit(parent);
    m->setObjectName(QString::fromLatin1(name));
    m->setAcceptRichText(false);
    m->setReadOnly(true);
    m->setFrameShape(QFrame::NoFrame);
    m->setLineWrapMode(QTextEdit::NoWrap);
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m->document()->setDocumentMargin(0);
    lines::keepFullLineHeights(m->document());
    m->setGeometry(at);
    limitPlainText(m, 2500);
    return m;
}

void moveTop(QWidget* w, int top)
{
    w->move(w->x(), top);
}

void setHeight(QWidget* w, int height)
{
    w->resize(w->width(), height);
}

int bottom(const QWidget* w)
{
    return w->y() + w->height();
}

// The first `rows` names (column 1) of a grid, one per line, the memo growing by one line height for each.
void fillNames(QTextEdit* memo, const TStringGrid* grid, int rows, int column = 1)
{
    constexpr int L = TPrintFilmForm::PreviewLineHeight;
    QStringList lines;
    // A null grid gives an empty memo; a grid of 12 actors with rows = 8 gives 8 lines.
    const int n = std::min(grid ? grid->rowCount() : 0, rows);
    for (int r = 0; r < n; ++r)
        lines << grid->cells(column, r);
    memo->setPlainText(lines.join(u'\n'));
    // The memo stays at least one line high even when it is empty, so blocks placed below it never
    // overlap it.
    setHeight(memo, L * std::max(1, int(lines.size())));
    // Moving the cursor to the start keeps the first line in view.
    memo->moveCursor(QTextCursor::Start);
}

// A new preview is centred in the MDI area, as much of it inside as the area holds.
void centre(QMdiSubWindow* frame)
{
    if (QMdiArea* area = frame->mdiArea()) {
        const QSize room = area->viewport()->size();
        // Negative offsets are clamped to 0, so a preview larger than the area is placed with its
        // top-left corner in view.
        frame->move(std::max(0, (room.width() - frame->width()) / 2),
                    std::max(0, (room.height() - frame->height()) / 2));
        TChildForm::keepInsideArea(frame);
    }
}

} // namespace

// ---- the shared preview

TPrintForm::TPrintForm(TMainForm& mainForm, const QSize& client) : TChildForm(nullptr), m_mainForm(mainForm)
{
    // Closing the preview does not delete the form itself.
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* print = new QPushButton(QStringLiteral("Imprimer"), this);
    print->setObjectName(QStringLiteral("JvCaptionButton1"));
    connect(print, &QPushButton::clicked, this, [this] { JvCaptionButton1Click(); });
    layout->addWidget(print, 0, Qt::AlignRight);
    // The sheet keeps its size; a frame smaller than it scrolls.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    Sheet = new QWidget;
    Sheet->setObjectName(QStringLiteral("Sheet"));
    // The sheet is the page: its fixed size is what printing scales to fit the paper.
    Sheet->setFixedSize(client);
    Sheet->setAutoFillBackground(true);
    QPalette p = Sheet->palette();
    p.setColor(QPalette::Window, Qt::white);
    Sheet->setPalette(p);
    scroll->setWidget(Sheet);
    layout->addWidget(scroll);
    auto* logo = new QLabel(QStringLiteral("Kadrelio"), Sheet);
    logo->setObjectName(QStringLiteral("LogoKadrelio"));
    QFont big = logo->font();
    big.setBold(true);
    big.setPointSize(14);
    logo->setFont(big);
    // The logo sits in the sheet's bottom-right corner, 10 pixels in from the right edge and the
    // bottom.
    logo->setGeometry(client.width() - 200, client.height() - 40, 190, 30);
    logo->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The whole sheet under its button: the size it opens at when the MDI area can hold it.
    resize(client.width(), print->sizeHint().height() + layout->spacing() + client.height());
}

QString TPrintForm::cutToLines(const QString& text, int lines, bool* cut)
{
    // Only newlines count as line breaks here, not wrapping; cutToShownLines is the version that
    // follows wrapping.
    QStringList all = text.split(u'\n');
    if (cut)
        *cut = all.size() > lines;
    if (all.size() <= lines)
        return text;
    // The lines after it stay, below the visible height.
    QString& last = all[lines - 1];
    // The last kept line loses up to four characters and gains "... ": with 11 lines and lines =
    // 9, a ninth line "Oscar 1990" becomes "Oscar ... ".
    last.chop(std::min<qsizetype>(4, last.size()));
    last += QStringLiteral("... ");
    return all.join(u'\n');
}

QString TPrintForm::cutToShownLines(const QString& text, const QFont& font, int width, int lines)
{
    // Laid out with the memo's own font and wrap width, so the line count matches what the memo
    // shows.
    const MemoLayout layout(text, font, width);
    if (lines <= 0 || layout.lineCount() <= lines)
        return text;
    // The offset in the text just after the last line that fits.
    const qsizetype end = layout.endOf(lines - 1);
    QString shown = text.left(end);
    QString rest = text.mid(end);
    // A line the memo wrapped: its trailing blanks go, and the rest goes on below it.
    if (!rest.startsWith(u'\n')) {
        while (shown.endsWith(u' '))
            shown.chop(1);
        rest.prepend(u'\n');
    }
    // At most four characters are removed, and never past the start of the last shown line,
    // because the second term is that line's length; a last line "abc" loses all 3.
    shown.chop(std::min<qsizetype>(4, shown.size() - (shown.lastIndexOf(u'\n') + 1)));
    // "... " may be wider than what it replaces: the line must not wrap again.
    while (MemoLayout(shown + QStringLiteral("... "), font, width).lineCount() > lines && !shown.endsWith(u'\n') &&
           !shown.isEmpty())
        shown.chop(1);
    // The rest is kept after the marker, so the text below the visible lines is not lost.
    return shown + QStringLiteral("... ") + rest;
}

int TPrintForm::lineHeight(const QFont& font)
{
    // As a list memo lays a line out.
    QTextDocument probe;
    probe.setDefaultFont(font);
    probe.setDocumentMargin(0);
    lines::keepFullLineHeights(&probe);
    probe.setPlainText(QStringLiteral("X"));
    // Rounded up, so a slot is never shorter than the laid-out line.
    return int(std::ceil(probe.documentLayout()->documentSize().height()));
}

// A preview has nothing to save, undo, restyle or print again, so those commands are turned off;
// the Excel transfer stays on, and the cassette and completion are hidden.
void TPrintForm::applySharedCommands(TMainForm& mainForm)
{
    mainForm.Enregistrer1->setEnabled(false);
    mainForm.BtnSave->setEnabled(false);
    mainForm.BtnUndo->setEnabled(false);
    mainForm.Police1->setEnabled(false);
    mainForm.ransfertExcel1->setEnabled(true);
    mainForm.Imprimer2->setEnabled(false);
    mainForm.TheK7->setVisible(false);
    mainForm.ActCompletion->setVisible(false);
}

void TPrintForm::paintSheet(QPainter& painter) const
{
    // Drawn control by control rather than grabbed, so that the page keeps its texts as text.
    for (QWidget* child : Sheet->findChildren<QWidget*>()) {
        // Hidden controls are skipped, so during printing only one memo of the rich and plain pair
        // is drawn, and unused award labels never appear.
        if (child->isHidden() || !child->isVisibleTo(Sheet))
            continue;
        // The position is mapped to the sheet, so that controls nested in a frame, such as the
        // poster, are drawn at their place on the page.
        const QRect at(child->mapTo(Sheet, QPoint(0, 0)), child->size());
        if (auto* label = qobject_cast<QLabel*>(child)) {
            painter.setFont(label->font());
            painter.setPen(label->palette().color(QPalette::WindowText));
            const QPixmap pixmap = label->pixmap();
            // A label with a picture has it scaled into its rectangle; otherwise its text is drawn
            // on one line with the label's alignment.
            if (!pixmap.isNull())
                painter.drawPixmap(at, pixmap);
            else
                painter.drawText(at, int(label->alignment()) | Qt::TextSingleLine, label->text());
        } else if (auto* plain = qobject_cast<QTextEdit*>(child); plain && !plain->acceptRichText()) {
            // What the memo shows: wrapped at its width, the lines that lie wholly inside it.
            const QRect inside = plain->contentsRect().translated(at.topLeft());
            const qreal margin = plain->document()->documentMargin();
            const MemoLayout layout(plain->toPlainText(), plain->font(), wrapWidth(plain));
            painter.save();
            painter.setClipRect(inside);
            painter.setPen(plain->palette().color(QPalette::Text));
            // The margin is added on each side, and the lines that fit inside the height left
            // after both margins are drawn; any other lines of the memo stay off the page.
            layout.draw(painter, QPointF(inside.topLeft()) + QPointF(margin, margin),
                        layout.linesWithin(inside.height() - 2 * margin));
            painter.restore();
        } else if (auto* box = qobject_cast<QCheckBox*>(child)) {
            QStyleOptionButton option;
            option.initFrom(box);
            // Focus and hover states are removed, so the printed box shows neither.
            option.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
            option.state |= box->isChecked() ? QStyle::State_On : QStyle::State_Off;
            option.rect = QRect(QPoint(0, 0), box->size());
            option.text = box->text();
            option.icon = box->icon();
            option.iconSize = box->iconSize();
            painter.save();
            painter.translate(at.topLeft());
            box->style()->drawControl(QStyle::CE_CheckBox, &option, &painter, box);
            painter.restore();
        } else if (auto* rich = qobject_cast<QTextEdit*>(child)) {
            painter.save();
            painter.translate(at.topLeft());
            // The document is cloned, so setting its width for the page leaves the on-screen
            // editor unchanged.
            std::unique_ptr<QTextDocument> copy(rich->document()->clone());
            copy->setTextWidth(at.width());
            copy->drawContents(&painter, QRectF(QPointF(0, 0), at.size()));
            painter.restore();
        } else if (auto* frame = qobject_cast<QFrame*>(child); frame && frame->frameShape() == QFrame::VLine) {
            painter.setPen(Qt::gray);
            // Only vertical-line frames are drawn, as gray lines down their middle; other frames,
            // such as the poster box, print nothing of their own.
            painter.drawLine(at.center().x(), at.top(), at.center().x(), at.bottom());
        }
    }
}

bool TPrintForm::JvCaptionButton1Click()
{
    QPrinter& printer = m_mainForm.Printer;
    // Returns false at the first step that fails: the printer choice, the output file, the
    // painting, or putting the file in place; true only when the page is done and the preview
    // closed.
    if (!platform::prompter().choosePrinter(printer))
        return false;
    // Printed to a file: written aside and put in place, a link at its name refused.
    platform::PrintedFile file(printer);
    if (file.problem()) {
        platform::prompter().error(platform::AppTitle, *file.problem());
        return false;
    }
    // The rich text prints through its plain twin at the same place; the clipboard is not used.
    if (m_rich && m_plain) {
        m_plain->setPlainText(m_rich->toPlainText());
        m_rich->hide();
        m_plain->show();
    }
    QPainter painter;
    bool printed = painter.begin(&printer);
    if (printed) {
        const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
        // One scale for both axes, the smaller one, so the whole sheet fits the page; a 4800 by
        // 6800 pixel page and a 615 by 870 sheet give min(7.80, 7.82) = 7.80.
        const double scale = std::min(page.width() / Sheet->width(), page.height() / Sheet->height());
        painter.scale(scale, scale);
        paintSheet(painter);
        printed = painter.end();
    }
    // The rich text is shown again whether or not printing succeeded.
    if (m_rich && m_plain) {
        m_plain->hide();
        m_rich->show();
    }
    if (!printed) {
        platform::prompter().error(platform::AppTitle, QString::fromUtf8("L'impression a échoué."));
        return false;
    }
    // The printed file is put in place only after painting has ended without error.
    if (const std::optional<QString> error = file.putInPlace()) {
        platform::prompter().error(platform::AppTitle, *error);
        return false;
    }
    // Inside the MDI area it is the sub-window that closes, so the frame goes too.
    if (QMdiSubWindow* sub = subWindow())
        sub->close();
    else
        close();
    return true;
}

// ---- the film sheet

TPrintFilmForm::TPrintFilmForm(TMainForm& mainForm) : TPrintForm(mainForm, QSize(615, 870))
{
    setObjectName(QStringLiteral("PrintFilmForm"));
    QWidget* s = Sheet;
    LeTitreDuFilm = sheetTitle("LeTitreDuFilm", s);
    const char* const names[] = {"TitreOri", "Pays", "Duree", "Annee", "Prod", "Genre"};
    const char* const headings[] = {
        "Titre original :", "Pays :", "Durée :", "Année de production :", "Sortie en France :", "Genre :"};
    QLabel** values[] = {&TitreOri, &Pays, &Duree, &Annee, &Prod, &Genre};
    // Six caption and value rows, 18 pixels apart from y = 45, so the last one is at 135.
    for (int i = 0; i < 6; ++i) {
        heading(QString::fromUtf8(headings[i]), s, QRect(10, 45 + 18 * i, 140, 17));
        *values[i] = value(names[i], s, QRect(150, 45 + 18 * i, 250, 17));
    }
    Note = value("Note", s, QRect(10, 157, 100, 17));
    auto* star = new QCheckBox(QStringLiteral("★"), s);
    star->setObjectName(QStringLiteral("JvgCheckBox1"));
    star->setChecked(true);
    star->setGeometry(110, 157, 50, 17);
    // The star stays ticked.
    connect(star, &QCheckBox::toggled, star, [star] { star->setChecked(true); });
    JvgCheckBox1 = star;
    auto* box = new QFrame(s);
    // The poster box lies right of the 400-pixel text column.
    box->setGeometry(410, 10, 194, 275);
    AffFilm = new QLabel(box);
    AffFilm->setObjectName(QStringLiteral("AffFilm"));
    AffFilm->setScaledContents(true);
    AffFilm->setGeometry(0, 0, 194, 275);

    heading(QString::fromUtf8("Script d'origine :"), s, QRect(10, 180, 200, 17));
    LeScriptRich = new QTextEdit(s);
    LeScriptRich->setObjectName(QStringLiteral("LeScriptRich"));
    LeScriptRich->setReadOnly(true);
    LeScriptRich->setFrameShape(QFrame::NoFrame);
    LeScriptRich->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    LeScriptRich->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    LeScriptRich->document()->setDocumentMargin(0);
    lines::keepFullLineHeights(LeScriptRich->document());
    // Three whole lines: what the print shows of the script is what the sheet shows.
    LeScriptRich->setGeometry(10, 198, 390, memoHeight(LeScriptRich->font(), 3));
    // The plain twin takes the script's exact geometry and wraps at its width; it stays hidden
    // except while printing.
    LeScript = listMemo("LeScript", s, LeScriptRich->geometry());
    LeScript->setLineWrapMode(QTextEdit::WidgetWidth);
    LeScript->hide();
    m_rich = LeScriptRich;
    m_plain = LeScript;
    // The synopsis heading starts one pixel below the script.
    const int synopsis = bottom(LeScriptRich) + 1;
    heading(QStringLiteral("Synopsys :"), s, QRect(10, synopsis, 200, 17));
    // Four lines high, and not a pixel of a fifth.
    Synopsys = listMemo("Synopsys", s, QRect(10, synopsis + 18, 390, 4 * PreviewLineHeight));
    Synopsys->setLineWrapMode(QTextEdit::WidgetWidth);
    // The height is then replaced by the height of four whole lines of the memo's own font.
    setHeight(Synopsys, memoHeight(Synopsys->font(), 4));

    LblActeur = heading(QStringLiteral("Equipe artistique :"), s, QRect(10, 345, 200, 17));
    Acteurs = listMemo("Acteurs", s, QRect(10, 365, 200, PreviewLineHeight));
    Personnages = listMemo("Personnages", s, QRect(215, 365, 185, PreviewLineHeight));
    Personnages->setReadOnly(false);
    // The maroon text marks the role and job columns.
    QPalette maroon = Personnages->palette();
    maroon.setColor(QPalette::Text, QColor(128, 0, 0));
    Personnages->setPalette(maroon);
    LblTech = heading(QStringLiteral("Equipe technique :"), s, QRect(10, 400, 200, 17));
    Tech = listMemo("Tech", s, QRect(10, 420, 200, PreviewLineHeight));
    Metiers = listMemo("Metiers", s, QRect(215, 420, 185, PreviewLineHeight));
    Metiers->setPalette(maroon);
    LblRealisateur = heading(QString::fromUtf8("Réalisateur :"), s, QRect(420, 345, 185, 17));
    Realisateur = listMemo("Realisateur", s, QRect(420, 365, 185, PreviewLineHeight));
    LblCompositeur = heading(QStringLiteral("Compositeur :"), s, QRect(420, 400, 185, 17));
    Compositeur = listMemo("Compositeur", s, QRect(420, 420, 185, PreviewLineHeight));
    LblScenariste = heading(QStringLiteral("Scenariste :"), s, QRect(420, 455, 185, 17));
    Scenariste = listMemo("Scenariste", s, QRect(420, 475, 185, PreviewLineHeight));
    LblDialoguiste = heading(QStringLiteral("Dialoguiste :"), s, QRect(420, 510, 185, 17));
    Dialoguiste = listMemo("Dialoguiste", s, QRect(420, 530, 185, PreviewLineHeight));
    LblProducteur = heading(QStringLiteral("Producteur :"), s, QRect(10, 600, 200, 17));
    Producteur = listMemo("Producteur", s, QRect(10, 620, 200, PreviewLineHeight));
    LblDistributeur = heading(QStringLiteral("Distributeur :"), s, QRect(215, 600, 185, 17));
    Distributeur = listMemo("Distributeur", s, QRect(215, 620, 185, PreviewLineHeight));
    // Two vertical separators between the left and right columns; fill moves and sizes them to the
    // blocks.
    for (QWidget** line : {&JvB, &JvB2}) {
        auto* frame = new QFrame(s);
        frame->setFrameShape(QFrame::VLine);
        frame->setGeometry(408, 345, 3, 100);
        *line = frame;
    }
    JvB->setObjectName(QStringLiteral("JvB"));
    JvB2->setObjectName(QStringLiteral("JvB2"));
    JvLabel1 = value("JvLabel1", s, QRect(10, 845, 300, 17));
    JvLabel1->setText(kad::WebSite());
    QPalette blue = JvLabel1->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    JvLabel1->setPalette(blue);
    QFont underlined = JvLabel1->font();
    underlined.setUnderline(true);
    JvLabel1->setFont(underlined);
    JvLabel1->setCursor(Qt::PointingHandCursor);
    // The event filter passes hover and click events on the link to the three JvLabel1 handlers.
    JvLabel1->installEventFilter(this);
}

void TPrintFilmForm::JvLabel1MouseEnter()
{
    QFont f = JvLabel1->font();
    f.setItalic(true);
    f.setUnderline(true);
    // Italic while the pointer is over the link; it stays underlined either way.
    JvLabel1->setFont(f);
}

void TPrintFilmForm::JvLabel1MouseLeave()
{
    QFont f = JvLabel1->font();
    f.setItalic(false);
    f.setUnderline(true);
    JvLabel1->setFont(f);
}

void TPrintFilmForm::JvLabel1Click()
{
    // An empty link opens nothing.
    if (!JvLabel1->text().isEmpty())
        platform::shell().open(JvLabel1->text());
}

bool TPrintFilmForm::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == JvLabel1) {
        switch (e->type()) {
        case QEvent::Enter:
            JvLabel1MouseEnter();
            break;
        case QEvent::Leave:
            JvLabel1MouseLeave();
            break;
        case QEvent::MouseButtonRelease:
            // A click counts only when the left button is released inside the label, so pressing
            // and dragging out of it opens nothing.
            if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton &&
                JvLabel1->rect().contains(static_cast<QMouseEvent*>(e)->position().toPoint()))
                JvLabel1Click();
            break;
        default:
            break;
        }
    }
    // Events are always passed on, so the filter consumes none of them.
    return TPrintForm::eventFilter(watched, e);
}

void TPrintFilmForm::fill(TFilmForm& film)
{
    constexpr int L = PreviewLineHeight;
    constexpr int G = PreviewGap;
    film.ensureAllPages();
    // The poster is shown only when it decoded, fitted to its stored size when one is set, else to
    // the image's own size.
    if (film.Poster.decoded()) {
        const QImage whole = film.Poster.image;
        AffFilm->setPixmap(QPixmap::fromImage(whole));
        TFilmForm::FitPoster(AffFilm, film.PosterSize.isEmpty() ? whole.size() : film.PosterSize);
    }
    LeTitreDuFilm->setText(film.TitreFilm->text());
    TitreOri->setText(film.TitreOriginal->text());
    Duree->setText(film.Duree->text() + QStringLiteral(" min"));
    Genre->setText(film.GenreFilm->currentText());
    Pays->setText(film.PaysTournage->text());
    Annee->setText(film.Annee->text());
    Prod->setText(film.Prod->text());
    // The rating is the number of ticked stars in the film window.
    int stars = 0;
    for (QCheckBox* box : film.JvgCheckBox)
        stars += box->isChecked() ? 1 : 0;
    Note->setText(QStringLiteral("Note : %1").arg(stars));
    LeScriptRich->setHtml(film.TitreRoman->toHtml());
    // The synopsis is cut to the four lines the memo shows, ending in "... " when there is more.
    Synopsys->setPlainText(cutToShownLines(film.Synopsys->toPlainText(), Synopsys->font(), wrapWidth(Synopsys), 4));
    Synopsys->moveCursor(QTextCursor::Start);

    moveTop(JvB, LblActeur->y());
    // Names and roles start one gap under their heading; both columns hold up to 8 actors, and the
    // roles column takes the names column's height.
    moveTop(Acteurs, LblActeur->y() + G);
    moveTop(Personnages, LblActeur->y() + G);
    fillNames(Acteurs, film.ListeActeurGrid, 8);
    fillNames(Personnages, film.ListeActeurGrid, 8, 4);
    setHeight(Personnages, Acteurs->height());
    setHeight(JvB, Acteurs->height());

    // The technical block starts a gap under the actors, so it moves up or down with their count.
    moveTop(LblTech, bottom(Acteurs) + G);
    moveTop(Tech, LblTech->y() + G);
    moveTop(Metiers, LblTech->y() + G);
    fillNames(Tech, film.ListeTech, 8);
    fillNames(Metiers, film.ListeTech, 8, 4);
    setHeight(Metiers, Tech->height());
    // The first separator spans both blocks: with 3 actors and 2 technicians it is 3 lines, then
    // the heading, two gaps and 2 lines.
    setHeight(JvB, Acteurs->height() + LblTech->height() + 2 * G + Tech->height());

    moveTop(LblRealisateur, LblActeur->y());
    const struct {
        QLabel* label;
        QTextEdit* memo;
        TStringGrid* grid;
    } crews[] = {{LblRealisateur, Realisateur, film.RealisateurGrid},
                 {LblCompositeur, Compositeur, film.CompositeurGrid},
                 {LblScenariste, Scenariste, film.ScenaristeGrid},
                 {LblDialoguiste, Dialoguiste, film.DialogueGrid}};
    // The right-column crews are stacked one after another, each heading placed at the bottom of
    // the previous memo with no gap, each memo holding up to three names.
    int next = LblRealisateur->y();
    for (const auto& crew : crews) {
        moveTop(crew.label, next);
        moveTop(crew.memo, crew.label->y() + G);
        fillNames(crew.memo, crew.grid, 3);
        next = bottom(crew.memo);
    }
    // Producers and distributors start a gap under the technicians, whatever the height of the
    // right column.
    const int bottomBlock = bottom(Tech) + G;
    moveTop(LblProducteur, bottomBlock);
    moveTop(LblDistributeur, bottomBlock);
    moveTop(Producteur, bottomBlock + G);
    moveTop(Distributeur, bottomBlock + G);
    fillNames(Producteur, film.ProducteurGrid, 3);
    fillNames(Distributeur, film.DistributeurGrid, 3);
    // The second separator continues the first one downward, across the producer block.
    moveTop(JvB2, bottom(JvB));
    setHeight(JvB2, std::max(Distributeur->height(), Producteur->height()) + 2 * G + LblProducteur->height());
    Q_UNUSED(L);
}

// ---- the person sheet

TPrintGensForm::TPrintGensForm(TMainForm& mainForm) : TPrintForm(mainForm, QSize(615, 853))
{
    setObjectName(QStringLiteral("PrintGensForm"));
    QWidget* s = Sheet;
    LeNomDuGens = sheetTitle("LeNomDuGens", s);
    heading(QString::fromUtf8("Né(e) le :"), s, QRect(10, 45, 120, 17));
    DateN = value("DateN", s, QRect(130, 45, 270, 17));
    heading(QString::fromUtf8("Décédé(e) le :"), s, QRect(10, 63, 120, 17));
    DateM = value("DateM", s, QRect(130, 63, 270, 17));
    heading(QString::fromUtf8("Récompense(s) spéciale(s) :"), s, QRect(10, 86, 300, 17));
    for (int i = 0; i < 9; ++i) {
        Observation[i] = value("Observation", s, QRect(20, 104 + 17 * i, 380, 17));
        Observation[i]->setObjectName(QStringLiteral("Observation%1").arg(i));
        Observation[i]->hide();
    }
    heading(QStringLiteral("Pseudo :"), s, QRect(10, 263, 80, 17));
    Pseudo = value("Pseudo", s, QRect(90, 263, 310, 17));
    auto* box = new QFrame(s);
    // The photo box lies right of the 400-pixel text column.
    box->setGeometry(410, 10, 196, 280);
    AffGens = new QLabel(box);
    AffGens->setObjectName(QStringLiteral("AffGens"));
    AffGens->setScaledContents(true);
    AffGens->setGeometry(0, 0, 196, 280);
    heading(QStringLiteral("Biographie :"), s, QRect(10, 300, 200, 17));
    Biographie = new QTextEdit(s);
    Biographie->setObjectName(QStringLiteral("Biographie"));
    Biographie->setReadOnly(true);
    Biographie->setFrameShape(QFrame::NoFrame);
    Biographie->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Biographie->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lines::keepFullLineHeights(Biographie->document());
    Biographie->setGeometry(10, 320, 595, 480);
    // The plain twin of the biography takes the same geometry, wraps at its width and stays hidden
    // except while printing.
    BioMemo = listMemo("BioMemo", s, Biographie->geometry());
    BioMemo->setLineWrapMode(QTextEdit::WidgetWidth);
    BioMemo->hide();
    m_rich = Biographie;
    m_plain = BioMemo;
}

void TPrintGensForm::fill(TGensForm& person)
{
    if (person.Photo.decoded()) {
        AffGens->setPixmap(QPixmap::fromImage(person.Photo.image));
        // The photo is fitted to HeadBox from its stored size, or from the image's own size when
        // none is set.
        AffGens->setGeometry(
            QRect(QPoint(0, 0),
                  TPersonForm::FitPicture(person.PhotoSize.isEmpty() ? person.Photo.image.size() : person.PhotoSize,
                                          TPersonForm::HeadBox)));
    }
    LeNomDuGens->setText(person.NomGens->text());
    DateN->setText(person.DateNGens->text());
    DateM->setText(person.DateMGens->text());
    Pseudo->setText(person.LesPseudos->toPlainText());
    // At most nine award lines; when there are more, the ninth ends in "... ". Lines past the
    // text's end keep their labels hidden.
    const QStringList awards = cutToLines(person.ObsGens->toPlainText(), 9).split(u'\n');
    for (int i = 0; i < 9 && i < awards.size(); ++i) {
        Observation[i]->setText(awards[i]);
        Observation[i]->show();
    }
    person.Biographie->ensureLoaded();
    // The biography is made ready in the person window before its HTML is copied.
    Biographie->setHtml(person.Biographie->Memo->toHtml());
}

// ---- the command

void Imprimer2Click(TMainForm& mainForm)
{
    // Only a film or person window gives a preview; any other active window makes the command do
    // nothing.
    TChildForm* active = mainForm.activeChild();
    if (auto* film = qobject_cast<TFilmForm*>(active)) {
        // One preview per film number: an open one is brought forward instead of making a second.
        if (TChildForm* open = mainForm.findChildByClassAndNumber("TPrintFilmForm", film->FilmNumber)) {
            if (QMdiSubWindow* sub = open->subWindow())
                mainForm.MdiArea->setActiveSubWindow(sub);
            return;
        }
        auto* preview = new TPrintFilmForm(mainForm);
        preview->setTag(film->FilmNumber);
        QMdiSubWindow* sub = mainForm.addChild(preview);
        // The preview is centred before it is filled, using the size its constructor set, and
        // shown only once it is filled.
        centre(sub);
        sub->setWindowTitle(
            QStringLiteral("Apercu avant impression du Film N° : %1 (PrintFilmForm)").arg(film->FilmNumber));
        preview->registerInWindowMenu(mainForm, mainForm.Impressions2,
                                      film->TitreFilm->text() + QStringLiteral(" (%1)").arg(film->FilmNumber));
        preview->fill(*film);
        sub->show();
        return;
    }
    if (auto* person = qobject_cast<TGensForm*>(active)) {
        // The same rule holds for persons: one preview per person number.
        if (TChildForm* open = mainForm.findChildByClassAndNumber("TPrintGensForm", person->GensNumber())) {
            if (QMdiSubWindow* sub = open->subWindow())
                mainForm.MdiArea->setActiveSubWindow(sub);
            return;
        }
        auto* preview = new TPrintGensForm(mainForm);
        preview->setTag(person->GensNumber());
        QMdiSubWindow* sub = mainForm.addChild(preview);
        centre(sub);
        sub->setWindowTitle(
            QStringLiteral("Apercu avant impression de l'artiste N° : %1 (PrintGensForm)").arg(person->GensNumber()));
        preview->registerInWindowMenu(mainForm, mainForm.Impressions2, person->NomGens->text());
        preview->fill(*person);
        sub->show();
    }
}

void registerPrintPreviews(TMainForm& mainForm)
{
    // The lambda keeps a reference to the main window, which outlives its own action.
    QObject::connect(mainForm.Imprimer2, &QAction::triggered, &mainForm, [&mainForm] { Imprimer2Click(mainForm); });
}
