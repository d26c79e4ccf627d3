/*
 * A rich-text note editor. NotesMemo is the text area, with link display, link clicks and a
 * refusal of dropped local files. NotesEditor wraps it with a toolbar, an indent ruler
 * (NotesRuler) and a status bar. Notes arrive as RTF or text bytes through loadNote, may wait
 * until the owning window is shown, and are read by rtf::read into a new document that replaces
 * the memo's. note() returns the stored bytes unchanged when the note was never shown or is
 * read-only. SelectionChange copies the caret's formats onto the toolbar and ruler under
 * ToolbarUpdating, which every toolbar handler checks, so that this refresh writes nothing back.
 */
#include "app/records/NotesEditor.h"

#include "app/core/LineMetrics.h"
#include "app/core/SharedValues.h"
#include "app/records/ColorButton.h"
#include "app/records/RecordLink.h"
#include "app/records/Rtf.h"
#include "platform/Prompter.h"
#include "platform/SafeFile.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStringDecoder>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextList>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Rounds toward zero, as the ruler arithmetic does everywhere.
int trunc(long double value)
{
    // The cast drops the fraction toward zero: 3.7 gives 3 and -3.7 gives -3.
    return static_cast<int>(value);
}

// Shows record links and typed addresses as links. The formats are the layout's, not the document's: they are
// never stored and flag nothing as changed.
class LinkHighlighter : public QSyntaxHighlighter {
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

protected:
    void highlightBlock(const QString& text) override
    {
        QTextCharFormat link;
        link.setFontUnderline(true);
        link.setForeground(QColor(0, 0, 255));
        const QTextBlock block = currentBlock();
        // Anchors come from the document's own character formats; only those with a non-empty href
        // are drawn as links.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.isValid() && f.charFormat().isAnchor() && !f.charFormat().anchorHref().isEmpty())
                setFormat(f.position() - block.position(), f.length(), link);
        }
        static const QRegularExpression address(
            QStringLiteral(
                "(?:https?://|mailto:|ftp://|file:|www\\.)[^\\s<>\"\\x{FFFC}]*[^\\s<>\"\\x{FFFC}.,;:!?)\\]']"),
            QRegularExpression::CaseInsensitiveOption);
        for (auto m = address.globalMatch(text); m.hasNext();) {
            const auto match = m.next();
            setFormat(int(match.capturedStart()), int(match.capturedLength()), link);
        }
    }
};

// Passes the application's hints (status tips) to the receiving editor.
class HintForwarder : public QObject {
public:
    // A QPointer, so once the editor is destroyed tips go nowhere.
    QPointer<NotesEditor> receiver;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        // Always false, so the tip still reaches its usual target as well.
        if (e->type() == QEvent::StatusTip && receiver)
            receiver->ShowHint(static_cast<QStatusTipEvent*>(e)->tip());
        return false;
    }
};

HintForwarder& hintForwarder()
{
    // Created and installed on the application at first use and never deleted; only one editor,
    // the last one to become the receiver, gets tips at a time.
    static HintForwarder* forwarder = [] {
        auto* f = new HintForwarder;
        qApp->installEventFilter(f);
        return f;
    }();
    return *forwarder;
}

struct Hints {
    const char* name;
    const char* film;
    const char* person;
    const char* technician;
};

// Each control's hint per window kind; a '|' splits the tooltip from the status tip (see setHint).
// An empty text gives the control no hint.
const Hints hintTable[] = {
    {"ToolButton1", "Tout Effacer", "Tout Effacer", "Create a new file"},
    {"OpenButton", "Ouvrir un document", "Ouvrir un document existant", "Open an existing file"},
    {"SaveButton", "Enregistrer sous", "Sauvegarder sous", "Save current file"},
    {"PrintButton", "Imprimer", "Imprimer", "Print current file"},
    {"CutButton", "Couper", "Couper", "Delete selected item"},
    {"CopyButton", "Copier", "Copier", "Copy selected item to clipboard"},
    {"PasteButton", "Coller", "Coller", "Paste contents of clipboard"},
    {"UndoButton", "Annule derniere action", "Annule la derniere action", "Undo the last action"},
    {"FontName", "La Police|Selectionner la Police", "La Police", "Font Name|Select font name"},
    {"FontSize", "La taille de la Police|Selection de la taille de la Police", "Taille de la Police",
     "Font Size|Select font size"},
    {"FontColor", "La couleur de la Police", "Couleur Police", ""},
    {"BoldButton", "Gras", "Gras", "Bold"},
    {"ItalicButton", "Italic", "Italic", "Italic"},
    {"UnderlineButton", "Souligne", "Souligne", "Underline"},
    {"LeftAlign", "Aligne Gauche", "Aligne Gauche", "Align Left"},
    {"CenterAlign", "Centre", "Centre", "Center"},
    {"RightAlign", "Aligne Droite", "Aligne Droite", "Align Right"},
    {"BulletsButton", "Bullets", "Bullets", "Bullets|Enter bullet mode"},
    {"LinkFilm", "Inserer Lien vers Film", "Inserer Lien vers Film", ""},
    {"LinkGens", "Inserer Lien vers Artiste", "Inserer Lien vers Artiste", ""},
};

QString hintFor(NotesEditor::Window window, const char* name)
{
    // A name missing from the table gives an empty hint; any window that is neither Film nor
    // Person reads the third column.
    for (const Hints& h : hintTable)
        if (qstrcmp(h.name, name) == 0)
            return QString::fromUtf8(window == NotesEditor::Window::Film     ? h.film
                                     : window == NotesEditor::Window::Person ? h.person
                                                                             : h.technician);
    return QString();
}

// The toolbar's pictures where the desktop has no icon theme: drawn, like the main window's.
QIcon drawnGlyph(const QString& name, const QString& letter)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(40, 40, 40);
    p.setPen(QPen(ink, 1));
    auto lines = [&](const int(*spans)[2], int count) {
        for (int i = 0; i < count; ++i)
            p.drawLine(spans[i][0], 3 + i * 3, spans[i][1], 3 + i * 3);
    };
    if (name == u"document-new") {
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygon({QPoint(3, 1), QPoint(10, 1), QPoint(13, 4), QPoint(13, 14), QPoint(3, 14)}));
        p.drawLine(10, 1, 10, 4);
        p.drawLine(10, 4, 13, 4);
    } else if (name == u"document-open") {
        p.setBrush(QColor(230, 190, 80));
        p.drawRect(1, 4, 13, 9);
        p.drawRect(1, 2, 5, 2);
    } else if (name == u"document-save-as") {
        p.setBrush(QColor(70, 110, 180));
        p.drawRect(1, 1, 13, 13);
        p.setBrush(Qt::white);
        p.drawRect(4, 1, 7, 5);
        p.drawRect(4, 9, 7, 5);
    } else if (name == u"document-print") {
        p.setBrush(Qt::white);
        p.drawRect(4, 1, 7, 5);
        p.setBrush(QColor(150, 150, 150));
        p.drawRect(1, 6, 13, 6);
        p.setBrush(Qt::white);
        p.drawRect(4, 10, 7, 4);
    } else if (name == u"edit-cut") {
        p.drawLine(4, 1, 10, 10);
        p.drawLine(11, 1, 5, 10);
        p.drawEllipse(2, 10, 4, 4);
        p.drawEllipse(9, 10, 4, 4);
    } else if (name == u"edit-copy") {
        p.setBrush(Qt::white);
        p.drawRect(1, 1, 8, 10);
        p.drawRect(6, 4, 8, 10);
    } else if (name == u"edit-paste") {
        p.setBrush(QColor(200, 160, 100));
        p.drawRect(2, 2, 10, 12);
        p.setBrush(Qt::white);
        p.drawRect(5, 1, 4, 3);
        p.drawRect(6, 6, 8, 9);
    } else if (name == u"edit-undo") {
        p.setPen(QPen(ink, 2));
        // Angles are in sixteenths of a degree: the arc starts at the top (90°) and sweeps 200°
        // clockwise.
        p.drawArc(3, 4, 10, 9, 90 * 16, -200 * 16);
        p.drawLine(3, 5, 8, 2);
        p.drawLine(3, 5, 7, 9);
    } else if (name == u"format-justify-left") {
        const int spans[][2] = {{1, 14}, {1, 9}, {1, 14}, {1, 9}};
        lines(spans, 4);
    } else if (name == u"format-justify-center") {
        const int spans[][2] = {{1, 14}, {4, 11}, {1, 14}, {4, 11}};
        lines(spans, 4);
    } else if (name == u"format-justify-right") {
        const int spans[][2] = {{1, 14}, {6, 14}, {1, 14}, {6, 14}};
        lines(spans, 4);
    } else if (name == u"format-list-unordered") {
        p.setBrush(ink);
        for (int i = 0; i < 3; ++i) {
            p.drawEllipse(1, 2 + i * 5, 2, 2);
            p.drawLine(6, 3 + i * 5, 14, 3 + i * 5);
        }
    } else {
        // Bold, italic, underline: their letter in their style.
        QFont font = QApplication::font();
        // Any other name not drawn above also lands here and shows its letter unstyled.
        font.setPixelSize(13);
        font.setBold(name == u"format-text-bold");
        font.setItalic(name == u"format-text-italic");
        font.setUnderline(name == u"format-text-underline");
        p.setFont(font);
        p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, letter);
    }
    return QIcon(pixmap);
}

// ";;" separates the dialog's two filters.
const QString FileFilter = QStringLiteral("Rich Text Files (*.RTF *.rtf);;Text Files (*.TXT *.txt)");

} // namespace

NotesRuler::NotesRuler(QWidget* parent) : QFrame(parent)
{
    QFont font(QStringLiteral("Arial"));
    // The ruler's tab stops are measured with this font's average character width.
    font.setPixelSize(11);
    setFont(font);
}

void NotesRuler::paintEvent(QPaintEvent* e)
{
    QFrame::paintEvent(e);
    // The caption's tabs expanded at the default stops: eight average characters apart.
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    // With an average width of 6 pixels, a stop is 48; the caption's "\t|" pairs put marks at 48,
    // 96 and so on, each shifted by GutterWid. A '|' does not advance x, and marks beyond the
    // width are clipped.
    const int stop = 8 * fontMetrics().averageCharWidth();
    int x = 0;
    for (QChar c : caption) {
        if (c == u'\t')
            x = (x / stop + 1) * stop;
        else if (c == u'|')
            painter.drawLine(x + NotesEditor::GutterWid, height() - 7, x + NotesEditor::GutterWid, height() - 3);
    }
}

void setHint(QWidget* widget, const QString& hint)
{
    // "Font Size|Select font size" gives the tooltip "Font Size" and the status tip "Select font
    // size"; a hint without '|' is used whole for both.
    const qsizetype bar = hint.indexOf(u'|');
    widget->setToolTip(bar < 0 ? hint : hint.left(bar));
    widget->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
}

// ---- memo

NotesMemo::NotesMemo(QWidget* parent) : QTextEdit(parent)
{
    setAcceptRichText(true);
    // Tracking lets mouseMoveEvent switch the cursor over links with no button held.
    viewport()->setMouseTracking(true);
    new LinkHighlighter(document());
}

QTextDocument* NotesMemo::newDocument()
{
    // Parented to the memo, so adoptDocument may delete it once another document replaces it.
    auto* document = new QTextDocument(this);
    // Attached while the document is empty: attached to a full document it would go over it again once laid out,
    // and every block it marks would move the layout of all the blocks after it. The filler has it mark the links
    // before the document has a layout (replaceDocument).
    new LinkHighlighter(document);
    return document;
}

void NotesMemo::adoptDocument(QTextDocument* document)
{
    QPointer<QTextDocument> old = this->document();
    // A document of more paragraphs than the memo has pixels of height needs the vertical scroll bar: shown
    // first, the document is laid out at the width it keeps, not once without the bar and again with it.
    const bool barFirst = verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded && !verticalScrollBar()->isVisible() &&
                          document->blockCount() > viewport()->height();
    if (barFirst)
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setDocument(document);
    if (barFirst)
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Only a document the memo owns, and that was really replaced, is deleted. deleteLater waits
    // until control returns to the event loop, after setDocument has finished with it.
    if (old && old != document && old->parent() == this)
        old->deleteLater();
}

QString NotesMemo::linkAtPoint(const QPoint& viewportPoint) const
{
    // Scroll offsets turn the viewport point into document coordinates; ExactHit gives -1 off any
    // text, so blank space is never a link.
    const QPoint inDocument = viewportPoint + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const int position = document()->documentLayout()->hitTest(inDocument, Qt::ExactHit);
    if (position < 0)
        return QString();
    return recordlink::linkAt(*document(), position);
}

void NotesMemo::mousePressEvent(QMouseEvent* e)
{
    m_pressedLink = linkAtPoint(e->position().toPoint());
    m_pressedAt = e->position().toPoint();
    QTextEdit::mousePressEvent(e);
}

void NotesMemo::mouseMoveEvent(QMouseEvent* e)
{
    viewport()->setCursor(linkAtPoint(e->position().toPoint()).isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
    QTextEdit::mouseMoveEvent(e);
}

void NotesMemo::mouseReleaseEvent(QMouseEvent* e)
{
    QTextEdit::mouseReleaseEvent(e);
    const QString link = m_pressedLink;
    m_pressedLink.clear();
    // A click follows a link only when press and release fall on the same link, no further apart
    // than the drag distance; a selection that starts on a link does not follow it. The base
    // handler finishes the selection first.
    if (link.isEmpty() || (e->position().toPoint() - m_pressedAt).manhattanLength() > QApplication::startDragDistance())
        return;
    if (linkAtPoint(e->position().toPoint()) == link)
        emit URLClick(link, e->button());
}

namespace {

bool holdsLocalFiles(const QMimeData* data)
{
    // A single local file among several URLs is enough to refuse the whole drop or paste.
    if (!data || !data->hasUrls())
        return false;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            return true;
    return false;
}

} // namespace

bool NotesMemo::canInsertFromMimeData(const QMimeData* source) const
{
    return !holdsLocalFiles(source) && QTextEdit::canInsertFromMimeData(source);
}

void NotesMemo::focusInEvent(QFocusEvent* e)
{
    QTextEdit::focusInEvent(e);
    // Connected to MemoEnter, which loads a waiting note once the memo takes the focus.
    emit entered();
}

// ---- editor

NotesEditor::NotesEditor(Window window, const QString& memoName, QWidget* parent) : QWidget(parent), m_window(window)
{
    setObjectName(QStringLiteral("NotesEditor"));
    Memo = new NotesMemo(this);
    Memo->setObjectName(memoName);
    // Technician windows use Times New Roman at 16 pixels and the others Tahoma at 15, in pixels,
    // which do not follow the screen's dots per inch.
    m_memoFont = QFont(window == Window::Technician ? QStringLiteral("Times New Roman") : QStringLiteral("Tahoma"));
    m_memoFont.setPixelSize(window == Window::Technician ? 16 : 15);
    Memo->document()->setDefaultFont(m_memoFont);
    Memo->document()->setDocumentMargin(0);
    // This covers the first document only; replaceDocument applies it again to each new document.
    lines::keepFullLineHeights(Memo->document());
    // Only the Film window keeps Tab as a character in the memo; elsewhere Tab moves the focus.
    Memo->setTabChangesFocus(window != Window::Film);
    if (window == Window::Film) {
        // The selection is hidden while the memo has not the focus.
        QPalette p = Memo->palette();
        p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Inactive, QPalette::Base));
        p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Inactive, QPalette::Text));
        Memo->setPalette(p);
    }
    Memo->setAutoFillBackground(true);
    {
        QPalette p = Memo->palette();
        // The Window role takes the Base colour, so the auto-filled background matches the text
        // area.
        p.setColor(QPalette::Window, p.color(QPalette::Base));
        Memo->setPalette(p);
    }

    createToolbar();
    createRuler();
    createStatusBar();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(StandardToolBar);
    layout->addWidget(Ruler);
    ReadOnlyNotice = new QLabel(this);
    ReadOnlyNotice->setObjectName(QStringLiteral("ReadOnlyNotice"));
    ReadOnlyNotice->setWordWrap(true);
    ReadOnlyNotice->setContentsMargins(GutterWid, 2, GutterWid, 2);
    ReadOnlyNotice->hide();
    layout->addWidget(ReadOnlyNotice);
    layout->addWidget(Memo, 1);
    layout->addWidget(StatusBar);

    // The change handler stays connected for the editor's whole life; loads silence it.
    watchDocument();
    connect(Memo, &QTextEdit::cursorPositionChanged, this, &NotesEditor::SelectionChange);
    connect(Memo, &QTextEdit::selectionChanged, this, &NotesEditor::SelectionChange);
    connect(Memo, &NotesMemo::entered, this, &NotesEditor::MemoEnter);
    connect(Memo, &NotesMemo::URLClick, this, &NotesEditor::URLClick);

    // Creation.
    becomeHintReceiver();
    initialFolder = kad::programFolder();
    FillFontNames();
    DrawRulerMarks();
    SelectionChange();
    const QFont defaultFont = QApplication::font();
    // The application font's pixel size, negated, as a font height; a font set in points has no
    // pixel size, and -11 is used instead.
    const int height = defaultFont.pixelSize() > 0 ? -defaultFont.pixelSize() : -11;
    // At 96 dpi, height -11 gives 8 points for a Technician window (scale 72) and 11 for the
    // others (scale 96); at 120 dpi it gives 7 and 9. The two kinds read their dots per inch from
    // the screen and from the widget respectively, and 96 is used when it is unknown.
    const int ppi = window == Window::Technician ? (screen() ? int(screen()->logicalDotsPerInchY()) : 96)
                                                 : (logicalDpiY() > 0 ? logicalDpiY() : 96);
    const int points = creationPoints(window, height, ppi);
    // The main window's face, Tahoma by the program's convention: where the desktop shows another in its place,
    // that one's name means nothing to the Windows readers of the note.
    setCaretFont(rtf::DefaultFamily, points);
    {
        // Unblocked, valueChanged would copy the size into FontSize and through FontSizeChange
        // into the format again; setCaretFont has already set it.
        const QSignalBlocker blocker(UpDown1);
        UpDown1->setValue(points);
    }
    // Run again so the toolbar shows the caret font just set.
    SelectionChange();
}

NotesEditor::~NotesEditor() = default;

int NotesEditor::creationPoints(Window window, int fontHeight, int pixelsPerInch)
{
    // 0 means no size at all: setCaretFont leaves the point size alone for it.
    if (pixelsPerInch <= 0)
        return 0;
    const int scale = window == Window::Technician ? 72 : 96;
    // lround rounds halves away from zero: 8.25 gives 8 and 8.5 gives 9.
    return int(std::lround(-double(fontHeight) * scale / pixelsPerInch));
}

QToolButton* NotesEditor::addButton(const char* name, const char* icon, const QString& fallback, const QString& hint,
                                    bool checkable)
{
    auto* button = new QToolButton(StandardToolBar);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoRaise(true);
    button->setCheckable(checkable);
    // The desktop's theme icon is preferred; without one, the drawn glyph with its fallback letter
    // is used.
    QIcon glyph = QIcon::fromTheme(QString::fromLatin1(icon));
    if (glyph.isNull())
        glyph = drawnGlyph(QString::fromLatin1(icon), fallback);
    button->setIcon(glyph);
    setHint(button, hint);
    StandardToolBar->addWidget(button);
    return button;
}

void NotesEditor::createToolbar()
{
    StandardToolBar = new QToolBar(this);
    StandardToolBar->setObjectName(QStringLiteral("StandardToolBar"));
    StandardToolBar->setIconSize(QSize(16, 16));
    StandardToolBar->setMovable(false);
    auto hint = [this](const char* name) { return hintFor(m_window, name); };

    ToolButton1 = addButton("ToolButton1", "document-new", QStringLiteral("N"), hint("ToolButton1"));
    OpenButton = addButton("OpenButton", "document-open", QStringLiteral("O"), hint("OpenButton"));
    SaveButton = addButton("SaveButton", "document-save-as", QStringLiteral("S"), hint("SaveButton"));
    PrintButton = addButton("PrintButton", "document-print", QStringLiteral("P"), hint("PrintButton"));
    StandardToolBar->addSeparator();
    CutButton = addButton("CutButton", "edit-cut", QStringLiteral("X"), hint("CutButton"));
    CopyButton = addButton("CopyButton", "edit-copy", QStringLiteral("C"), hint("CopyButton"));
    PasteButton = addButton("PasteButton", "edit-paste", QStringLiteral("V"), hint("PasteButton"));
    UndoButton = addButton("UndoButton", "edit-undo", QStringLiteral("U"), hint("UndoButton"));
    StandardToolBar->addSeparator();

    FontName = new QComboBox(StandardToolBar);
    FontName->setObjectName(QStringLiteral("FontName"));
    // Editable with NoInsert: a typed name is never added to the list, and FontNameChange ignores
    // any name the list does not hold.
    FontName->setEditable(true);
    FontName->setInsertPolicy(QComboBox::NoInsert);
    FontName->setMaxVisibleItems(10);
    FontName->setMinimumContentsLength(18);
    FontName->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setHint(FontName, hint("FontName"));
    StandardToolBar->addWidget(FontName);
    StandardToolBar->addSeparator();

    // "0" only until SelectionChange writes the caret's size.
    FontSize = new QLineEdit(QStringLiteral("0"), StandardToolBar);
    FontSize->setObjectName(QStringLiteral("FontSize"));
    FontSize->setFixedWidth(32);
    setHint(FontSize, hint("FontSize"));
    StandardToolBar->addWidget(FontSize);
    UpDown1 = new QSpinBox(StandardToolBar);
    UpDown1->setObjectName(QStringLiteral("UpDown1"));
    // A size typed into FontSize outside this range is still applied to the text; the spin box
    // clamps its own value in FontSizeChange.
    UpDown1->setRange(1, 1638);
    UpDown1->setFixedWidth(18);
    UpDown1->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    StandardToolBar->addWidget(UpDown1);

    FontColor = new ColorButton(StandardToolBar);
    FontColor->setObjectName(QStringLiteral("FontColor"));
    FontColor->setAutoRaise(true);
    setHint(FontColor, hint("FontColor"));
    StandardToolBar->addWidget(FontColor);
    StandardToolBar->addSeparator();

    BoldButton = addButton("BoldButton", "format-text-bold", QStringLiteral("G"), hint("BoldButton"), true);
    ItalicButton = addButton("ItalicButton", "format-text-italic", QStringLiteral("I"), hint("ItalicButton"), true);
    UnderlineButton =
        addButton("UnderlineButton", "format-text-underline", QStringLiteral("S"), hint("UnderlineButton"), true);
    StandardToolBar->addSeparator();
    LeftAlign = addButton("LeftAlign", "format-justify-left", QStringLiteral("<"), hint("LeftAlign"), true);
    CenterAlign = addButton("CenterAlign", "format-justify-center", QStringLiteral("="), hint("CenterAlign"), true);
    RightAlign = addButton("RightAlign", "format-justify-right", QStringLiteral(">"), hint("RightAlign"), true);
    // Tags index the alignments in AlignButtonClick: 0 left, 1 right, 2 centre.
    LeftAlign->setProperty("Tag", 0);
    CenterAlign->setProperty("Tag", 2);
    RightAlign->setProperty("Tag", 1);
    auto* alignGroup = new QButtonGroup(this);
    // Exclusive, so exactly one alignment button shows checked; left is checked until
    // SelectionChange reads the caret's paragraph.
    alignGroup->setExclusive(true);
    for (QToolButton* b : {LeftAlign, CenterAlign, RightAlign})
        alignGroup->addButton(b);
    LeftAlign->setChecked(true);
    StandardToolBar->addSeparator();
    BulletsButton =
        addButton("BulletsButton", "format-list-unordered", QStringLiteral("*"), hint("BulletsButton"), true);

    // Windows other than Technician get the two link labels.
    if (m_window != Window::Technician) {
        StandardToolBar->addSeparator();
        auto makeLabel = [&](const char* name, const QString& text) {
            auto* label = new QLabel(text, StandardToolBar);
            label->setObjectName(QString::fromLatin1(name));
            QFont f = label->font();
            f.setBold(true);
            label->setFont(f);
            label->setContentsMargins(4, 0, 4, 0);
            label->setCursor(Qt::PointingHandCursor);
            setHint(label, hint(name));
            // eventFilter turns a left release on a label into an insert request.
            label->installEventFilter(this);
            StandardToolBar->addWidget(label);
            return label;
        };
        LinkFilm = makeLabel("LinkFilm", QStringLiteral("F"));
        LinkGens = makeLabel("LinkGens", QStringLiteral("A"));
    }

    connect(ToolButton1, &QToolButton::clicked, this, &NotesEditor::FileNew);
    connect(OpenButton, &QToolButton::clicked, this, &NotesEditor::FileOpen);
    connect(SaveButton, &QToolButton::clicked, this, &NotesEditor::FileSaveAs);
    connect(PrintButton, &QToolButton::clicked, this, &NotesEditor::FilePrint);
    connect(CutButton, &QToolButton::clicked, this, &NotesEditor::EditCut);
    connect(CopyButton, &QToolButton::clicked, this, &NotesEditor::EditCopy);
    connect(PasteButton, &QToolButton::clicked, this, &NotesEditor::EditPaste);
    connect(UndoButton, &QToolButton::clicked, this, &NotesEditor::EditUndo);
    connect(FontName, &QComboBox::activated, this, &NotesEditor::FontNameChange);
    // Both signals lead to FontNameChange, so a pick from the list can merge the same family
    // twice, with the same result.
    connect(FontName, &QComboBox::currentIndexChanged, this, &NotesEditor::FontNameChange);
    connect(FontSize, &QLineEdit::textChanged, this, &NotesEditor::FontSizeChange);
    // The text change then runs FontSizeChange, which applies the size; during SelectionChange
    // nothing is copied.
    connect(UpDown1, &QSpinBox::valueChanged, this, [this](int value) {
        if (!ToolbarUpdating)
            FontSize->setText(QString::number(value));
    });
    connect(FontColor, &ColorButton::colorChanged, this, &NotesEditor::FontColorChange);
    connect(BoldButton, &QToolButton::clicked, this, &NotesEditor::BoldButtonClick);
    connect(ItalicButton, &QToolButton::clicked, this, &NotesEditor::ItalicButtonClick);
    connect(UnderlineButton, &QToolButton::clicked, this, &NotesEditor::UnderlineButtonClick);
    for (QToolButton* b : {LeftAlign, CenterAlign, RightAlign})
        connect(b, &QToolButton::clicked, this, [this, b] { AlignButtonClick(b); });
    connect(BulletsButton, &QToolButton::clicked, this, &NotesEditor::BulletsButtonClick);
}

void NotesEditor::createRuler()
{
    Ruler = new NotesRuler(this);
    Ruler->setObjectName(QStringLiteral("Ruler"));
    Ruler->setFixedHeight(26);
    Ruler->setFrameShape(QFrame::NoFrame);
    // Only the Film ruler follows the window's width (RulerResize); the others keep 665 pixels.
    if (m_window != Window::Film)
        Ruler->setFixedWidth(665);
    auto* topBevel = new QFrame(Ruler);
    topBevel->setFrameShape(QFrame::HLine);
    topBevel->setFrameShadow(QFrame::Sunken);
    topBevel->setGeometry(0, 0, 665, 2);
    RulerLine = new QFrame(Ruler);
    RulerLine->setObjectName(QStringLiteral("RulerLine"));
    RulerLine->setFrameShape(QFrame::HLine);
    RulerLine->setFrameShadow(QFrame::Sunken);
    // Inset 4 pixels on each side: 657 pixels wide.
    RulerLine->setGeometry(4, 12, 665 - 8, 2);
    auto makeHandle = [&](const char* name, const QString& glyph, int top) {
        auto* handle = new QLabel(glyph, Ruler);
        handle->setObjectName(QString::fromLatin1(name));
        QFont f = handle->font();
        f.setPixelSize(9);
        handle->setFont(f);
        handle->setAlignment(Qt::AlignCenter);
        // 10 pixels wide; half of that is the drag offset RulerItemMouseDown uses.
        handle->setGeometry(0, top, 10, 11);
        // The handles' mouse events are handled as ruler drags in eventFilter.
        handle->installEventFilter(this);
        return handle;
    };
    FirstInd = makeHandle("FirstInd", QString(QChar(0x25BC)), 2); // pointing down, above the line
    LeftInd = makeHandle("LeftInd", QString(QChar(0x25B2)), 13);  // pointing up, under it
    RightInd = makeHandle("RightInd", QString(QChar(0x25B2)), 13);
}

void NotesEditor::createStatusBar()
{
    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(false);
    const int widths[3] = {120, 60, 50};
    for (int i = 0; i < 3; ++i) {
        // Panel 0 holds the caret's line and column (ShowCaretPosition) and panel 1 the modified
        // mark (ShowModified).
        StatusPanels[i] = new QLabel(StatusBar);
        StatusPanels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        StatusPanels[i]->setFixedWidth(widths[i]);
        StatusPanels[i]->setFrameShape(QFrame::Panel);
        StatusPanels[i]->setFrameShadow(QFrame::Sunken);
        StatusBar->addWidget(StatusPanels[i]);
    }
    StatusPanels[1]->setAlignment(Qt::AlignCenter);
}

// ---- note in and out

void NotesEditor::watchDocument()
{
    // A change that removes nothing and adds nothing does not count as an edit. Each new document
    // is connected again by replaceDocument.
    connect(Memo->document(), &QTextDocument::contentsChange, this, [this](int, int removed, int added) {
        if (removed != 0 || added != 0)
            documentChanged();
    });
}

rtf::Limits NotesEditor::replaceDocument(const QByteArray& rtfOrText)
{
    // Built apart and then put in place: a document filled under the memo's eyes is laid out again, and its caret
    // moved, at every insertion.
    QTextDocument* fresh = Memo->newDocument();
    // Set before reading, so text with no font of its own takes the memo's font.
    fresh->setDefaultFont(m_memoFont);
    // The limits the note went past; none means it can be edited.
    const rtf::Limits limits = rtf::read(rtfOrText, *fresh);
    fresh->setDocumentMargin(0);
    fresh->setUndoRedoEnabled(false);
    // A document without a layout announces no change: the link display heard nothing of the filling, and marks
    // the links now, while there is still no layout to move.
    if (auto* links = fresh->findChild<QSyntaxHighlighter*>())
        links->rehighlight();
    {
        // The room above accented capitals: no step of the undo history, and nothing for the link display, which
        // has seen the text.
        const QSignalBlocker documentBlocker(fresh);
        lines::keepFullLineHeights(fresh);
    }
    fresh->setUndoRedoEnabled(true);
    // A note just loaded starts unmodified.
    fresh->setModified(false);
    {
        // The layout made here, unheard by the link display: made by the memo, it would announce the whole text as
        // changed, and the link display would go over it a second time. Made without a page size, it lays out
        // nothing: the memo sets its width when it adopts the document and lays out what it shows.
        const QSignalBlocker documentBlocker(fresh);
        fresh->setPageSize(QSizeF(0, 0));
        fresh->documentLayout();
    }
    {
        // Blocked, the swap reaches neither SelectionChange nor the change handler; ensureLoaded
        // refreshes the toolbar afterwards.
        const QSignalBlocker blocker(Memo);
        Memo->adoptDocument(fresh);
    }
    // Connected after the swap, so loading never reports a change.
    watchDocument();
    // The caret starts at the beginning of the new note.
    Memo->setTextCursor(QTextCursor(fresh));
    return limits;
}

namespace {

// 100000 as "100 000".
QString grouped(int n)
{
    QString digits = QString::number(n);
    // Inserting from the right leaves the earlier positions in place: "1234567" becomes "1234
    // 567", then "1 234 567".
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, u' ');
    return digits;
}

} // namespace

QString NotesEditor::readOnlyMessage(rtf::Limits limits)
{
    using rtf::Limit;
    const struct {
        Limit limit;
        QString text;
    } reasons[] = {
        {Limit::Length, QString::fromUtf8("plus de %1 caractères").arg(grouped(rtf::MaxCharacters))},
        {Limit::Lines, QStringLiteral("plus de %1 lignes").arg(grouped(rtf::MaxLines))},
        {Limit::Height, QString::fromUtf8("trop haute pour être affichée avec ses tailles, retraits et images")},
        {Limit::Runs, QStringLiteral("plus de %1 changements de mise en forme").arg(grouped(rtf::MaxRuns))},
        {Limit::Depth, QString::fromUtf8("plus de %1 groupes imbriqués").arg(grouped(rtf::MaxDepth))},
        {Limit::Tables, QString::fromUtf8("plus de %1 polices, couleurs ou listes, ou un nom de police de plus de %2 "
                                          "caractères")
                            .arg(grouped(rtf::MaxTableEntries))
                            .arg(rtf::MaxFontName)},
        {Limit::Instruction, QString::fromUtf8("un lien de plus de %1 caractères").arg(grouped(rtf::MaxInstruction))},
        {Limit::Sizes, QString::fromUtf8("des caractères de plus de %1 points").arg(grouped(rtf::MaxHalfPoints / 2))},
        {Limit::Page, QString::fromUtf8("des retraits, espacements ou images plus grands qu'une page")},
        {Limit::Damaged, QString::fromUtf8("une partie endommagée, qu'il ne lit pas en entier")},
    };
    QStringList named;
    // Every exceeded limit is named, in the table's order, joined by " ; ": Length and Lines
    // together give "plus de … caractères ; plus de … lignes".
    for (const auto& r : reasons)
        if (limits.testFlag(r.limit))
            named << r.text;
    return QString::fromUtf8("Cette note dépasse les limites de l'éditeur (%1) : elle est affichée en lecture seule "
                             "et restera enregistrée telle quelle.")
        .arg(named.join(QStringLiteral(" ; ")));
}

void NotesEditor::showReadState(rtf::Limits limits, const QByteArray& loaded)
{
    // Any limit makes the note read-only; only then are the loaded bytes kept, so that note()
    // returns them unchanged.
    m_readOnlyNote = limits != rtf::Limits();
    m_loaded = m_readOnlyNote ? loaded : QByteArray();
    Memo->setReadOnly(m_readOnlyNote);
    // Read-only still allows selecting and copying: the Copy button is not among those disabled
    // below.
    if (m_readOnlyNote)
        Memo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // What would change the note; the file commands replace it whole and stay.
    for (QWidget* w : std::initializer_list<QWidget*>{
             CutButton, PasteButton, UndoButton, FontName, FontSize, UpDown1, FontColor, BoldButton, ItalicButton,
             UnderlineButton, LeftAlign, CenterAlign, RightAlign, BulletsButton, LinkFilm, LinkGens, Ruler})
        if (w)
            w->setEnabled(!m_readOnlyNote);
    ReadOnlyNotice->setText(m_readOnlyNote ? readOnlyMessage(limits) : QString());
    ReadOnlyNotice->setVisible(m_readOnlyNote);
}

void NotesEditor::setDeferredLoading(bool defer, QWidget* window)
{
    m_deferLoads = defer;
    // The filter moves from any earlier window to the new one.
    if (m_settledBy)
        m_settledBy->removeEventFilter(this);
    m_settledBy = defer ? window : nullptr;
    // Settled at once when there is no window or it is already visible; otherwise the window's
    // Show event sets it in eventFilter.
    m_settled = !m_settledBy || m_settledBy->isVisible();
    if (m_settledBy)
        m_settledBy->installEventFilter(this);
}

void NotesEditor::loadNote(const QByteArray& rtfOrText)
{
    // A newer note replaces any note still waiting.
    m_pending = rtfOrText;
    m_hasPending = true;
    // Deferred: read when first shown; until then the note stays as stored.
    if (!m_deferLoads || (isVisible() && m_settled))
        ensureLoaded();
}

void NotesEditor::ensureLoaded()
{
    if (!m_hasPending)
        return;
    // Taken out, and the flag cleared, before loading, so a nested call finds nothing waiting.
    const QByteArray bytes = std::move(m_pending);
    m_hasPending = false;
    m_pending.clear();
    // While set, documentChanged stays silent, so loading never emits changed.
    m_loading = true;
    showReadState(replaceDocument(bytes), bytes);
    m_loading = false;
    // Refreshes the toolbar and ruler for the new document.
    SelectionChange();
}

QByteArray NotesEditor::note() const
{
    // A note never shown is written back as it was stored, and so is one shown read-only.
    if (m_hasPending)
        return m_pending;
    if (m_readOnlyNote)
        return m_loaded;
    return rtf::write(*Memo->document());
}

void NotesEditor::clearUndo()
{
    // A note still waiting has no document yet; the memo's stacks belong to the previous one.
    if (m_hasPending)
        return;
    Memo->document()->clearUndoRedoStacks();
}

void NotesEditor::documentChanged()
{
    if (!m_loading)
        emit changed();
}

void NotesEditor::setCaretFont(const QString& family, int points)
{
    // Only the caret: a selection the user made keeps its characters.
    if (Memo->textCursor().hasSelection())
        return;
    QTextCharFormat f;
    f.setFontFamilies({family});
    // A non-positive size keeps the current size and changes only the family.
    if (points > 0)
        f.setFontPointSize(points);
    Memo->mergeCurrentCharFormat(f);
    SelectionChange();
}

// ---- attributes

NotesEditor::TextAttributes NotesEditor::SelectionAttributes() const
{
    // The caret's format, or the one at the selection's cursor position.
    const QTextCharFormat f = Memo->currentCharFormat();
    const QFont base = Memo->document()->defaultFont();
    TextAttributes t;
    const QStringList families = f.fontFamilies().toStringList();
    t.face = !families.isEmpty() ? families.first() : base.family();
    // An explicit point size comes first, then the default font's points, then its pixels
    // converted at the memo's dpi: 15 pixels at 96 dpi are 11.25, so 11 points.
    if (f.hasProperty(QTextFormat::FontPointSize) && f.fontPointSize() > 0)
        t.size = int(std::lround(f.fontPointSize()));
    else if (base.pointSizeF() > 0)
        t.size = int(std::lround(base.pointSizeF()));
    else
        t.size = int(std::lround(base.pixelSize() * 72.0 / (Memo->logicalDpiY() > 0 ? Memo->logicalDpiY() : 96)));
    // A format without a brush shows the palette's text colour.
    t.color = f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush
                  ? f.foreground().color()
                  : Memo->palette().color(QPalette::Text);
    // DemiBold and heavier count as bold.
    if (f.fontWeight() >= QFont::DemiBold)
        t.style |= StyleBold;
    if (f.fontItalic())
        t.style |= StyleItalic;
    if (f.fontUnderline())
        t.style |= StyleUnderline;
    if (f.fontStrikeOut())
        t.style |= StyleStrikeOut;
    return t;
}

NotesEditor::ParaAttributes NotesEditor::ParagraphAttributes() const
{
    const QTextCursor cursor = Memo->textCursor();
    const QTextBlockFormat b = cursor.blockFormat();
    ParaAttributes p;
    p.alignment = b.alignment() & Qt::AlignHorizontal_Mask;
    p.numbering = cursor.currentList() != nullptr;
    // The document holds pixels: the left margin of every line and the first line's extra indent.
    auto points = [](double px) { return int(std::lround(px * 3.0 / 4.0)); };
    p.firstIndent = points(b.leftMargin() + b.textIndent());
    p.leftIndent = points(-b.textIndent());
    p.rightIndent = points(b.rightMargin());
    return p;
}

void NotesEditor::setParagraphIndents(int firstIndent, int leftIndent, int rightIndent)
{
    QTextBlockFormat b;
    // The inverse of ParagraphAttributes, in ruler units scaled by RulerAdj; the merge keeps the
    // blocks' other properties and covers every block of the selection.
    b.setLeftMargin(double((firstIndent + leftIndent) * RulerAdj));
    b.setTextIndent(double(-leftIndent * RulerAdj));
    b.setRightMargin(double(rightIndent * RulerAdj));
    Memo->textCursor().mergeBlockFormat(b);
}

// ---- toolbar and ruler synchronisation

void NotesEditor::SelectionChange()
{
    // While set, the setChecked and setText calls below reach handlers that return at once, so
    // nothing is written back to the text.
    ToolbarUpdating = true;
    const ParaAttributes p = ParagraphAttributes();
    const TextAttributes t = SelectionAttributes();
    placeHandle(FirstInd, trunc(p.firstIndent * RulerAdj) - 4 + GutterWid);
    placeHandle(LeftInd, trunc((p.leftIndent + p.firstIndent) * RulerAdj) - 4 + GutterWid);
    // The right handle is placed from the ruler's right edge.
    placeHandle(RightInd, (Ruler->contentsRect().width() - GutterWid) - trunc((p.rightIndent + GutterWid) * RulerAdj));
    BoldButton->setChecked(t.style & StyleBold);
    ItalicButton->setChecked(t.style & StyleItalic);
    UnderlineButton->setChecked(t.style & StyleUnderline);
    BulletsButton->setChecked(p.numbering);
    FontSize->setText(QString::number(t.size));
    FontName->setEditText(t.face);
    FontColor->setColor(t.color);
    if (p.alignment & Qt::AlignJustify) {
        // A justified paragraph leaves the buttons as they are.
    } else if (p.alignment & Qt::AlignHCenter) {
        CenterAlign->setChecked(true);
    } else if (p.alignment & (Qt::AlignRight | Qt::AlignTrailing)) {
        RightAlign->setChecked(true);
    } else if (p.alignment & (Qt::AlignLeft | Qt::AlignLeading) || p.alignment == 0) {
        LeftAlign->setChecked(true);
    }
    ShowCaretPosition();
    ToolbarUpdating = false;
}

void NotesEditor::setStyleBit(int bit, bool on)
{
    // All four style flags are read from the caret's format and one is flipped. All four are then
    // merged, so the other three are written as the caret has them, over the whole selection when
    // there is one.
    int style = SelectionAttributes().style;
    style = on ? (style | bit) : (style & ~bit);
    QTextCharFormat f;
    f.setFontWeight(style & StyleBold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(style & StyleItalic);
    f.setFontUnderline(style & StyleUnderline);
    f.setFontStrikeOut(style & StyleStrikeOut);
    Memo->mergeCurrentCharFormat(f);
}

void NotesEditor::BoldButtonClick()
{
    if (!ToolbarUpdating)
        setStyleBit(StyleBold, BoldButton->isChecked());
}

void NotesEditor::ItalicButtonClick()
{
    if (!ToolbarUpdating)
        setStyleBit(StyleItalic, ItalicButton->isChecked());
}

void NotesEditor::UnderlineButtonClick()
{
    if (!ToolbarUpdating)
        setStyleBit(StyleUnderline, UnderlineButton->isChecked());
}

void NotesEditor::FontSizeChange()
{
    if (ToolbarUpdating)
        return;
    bool ok = false;
    // Typed text is trimmed: "12 " applies 12, while text that is not a number, 0 or a negative
    // number changes nothing.
    const int size = FontSize->text().trimmed().toInt(&ok);
    if (!ok || size <= 0)
        return;
    QTextCharFormat f;
    f.setFontPointSize(size);
    Memo->mergeCurrentCharFormat(f);
    // Blocked, so the spin box does not write its value back into the text being typed.
    const QSignalBlocker blocker(UpDown1);
    UpDown1->setValue(size);
}

void NotesEditor::FontNameChange()
{
    if (ToolbarUpdating)
        return;
    const int index = FontName->currentIndex();
    // Typed text that differs from the current item's name is left unapplied.
    if (index < 0 || FontName->itemText(index) != FontName->currentText())
        return; // a typed name that is not in the list
    QTextCharFormat f;
    f.setFontFamilies({FontName->itemText(index)});
    Memo->mergeCurrentCharFormat(f);
}

void NotesEditor::FontColorChange()
{
    if (ToolbarUpdating)
        return;
    QTextCharFormat f;
    f.setForeground(FontColor->color());
    Memo->mergeCurrentCharFormat(f);
}

void NotesEditor::AlignButtonClick(QToolButton* button)
{
    if (ToolbarUpdating || !button)
        return;
    static const Qt::Alignment byTag[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};
    const int tag = button->property("Tag").toInt();
    if (tag < 0 || tag > 2)
        return;
    // Applied to every paragraph of the selection.
    Memo->setAlignment(byTag[tag]);
}

void NotesEditor::BulletsButtonClick()
{
    if (ToolbarUpdating)
        return;
    QTextCursor cursor = Memo->textCursor();
    QTextDocument* doc = Memo->document();
    // Blocks from the selection's start to its end, inclusive.
    const QTextBlock first = doc->findBlock(cursor.selectionStart());
    const QTextBlock last = doc->findBlock(cursor.selectionEnd());
    // One edit block, so the change is undone in a single step.
    cursor.beginEditBlock();
    if (BulletsButton->isChecked()) {
        QTextList* list = nullptr;
        // The first block outside any list starts a disc list, and later blocks without a list
        // join the current list; a block already in a list makes that list the current one.
        for (QTextBlock b = first; b.isValid(); b = b.next()) {
            if (b.textList()) {
                list = b.textList();
            } else if (list) {
                list->add(b);
            } else {
                QTextCursor c(b);
                list = c.createList(QTextListFormat::ListDisc);
            }
            if (b == last)
                break;
        }
    } else {
        for (QTextBlock b = first; b.isValid(); b = b.next()) {
            if (QTextList* list = b.textList()) {
                list->remove(b);
                QTextCursor c(b);
                QTextBlockFormat f = c.blockFormat();
                // Besides leaving the list, the block's indent goes back to 0.
                f.setIndent(0);
                c.setBlockFormat(f);
            }
            if (b == last)
                break;
        }
    }
    cursor.endEditBlock();
}

// ---- ruler drag

void NotesEditor::placeHandle(QLabel* handle, int left)
{
    // Held inside the ruler, whatever the indents or the drag say.
    const int most = qMax(0, Ruler->contentsRect().width() - handle->width());
    handle->move(qBound(0, left, most), handle->y());
}

void NotesEditor::RulerItemMouseDown(QLabel* handle, int x)
{
    RulerDragOffset = handle->width() / 2;
    m_dragStartLeft = handle->x();
    m_dragMoved = false;
    // Centres the handle under the pointer: a press at x = 8 on a handle at 100 moves it to 103.
    placeHandle(handle, handle->x() + x - RulerDragOffset);
    RulerDragging = true;
}

void NotesEditor::RulerItemMouseMove(QLabel* handle, int x)
{
    if (!RulerDragging)
        return;
    // Once the handle is centred, a move with x at the offset means no motion; any other x marks
    // the drag as moved.
    if (x != RulerDragOffset)
        m_dragMoved = true;
    placeHandle(handle, handle->x() + x - RulerDragOffset);
}

void NotesEditor::FirstIndMouseUp(int x)
{
    RulerDragging = false;
    if (!m_dragMoved) {
        // A plain click changes no indent.
        FirstInd->move(m_dragStartLeft, FirstInd->y());
        return;
    }
    ParaAttributes p = ParagraphAttributes();
    // The handle's centre, less the gutter, in ruler units, truncated.
    const int first = trunc((FirstInd->x() + RulerDragOffset - GutterWid) / RulerAdj);
    // Moving the first line alone moves the other lines with it; the left handle's release below puts them back.
    setParagraphIndents(first, p.leftIndent, p.rightIndent);
    LeftIndMouseUp(x);
}

void NotesEditor::LeftIndMouseUp(int)
{
    RulerDragging = false;
    if (!m_dragMoved) {
        LeftInd->move(m_dragStartLeft, LeftInd->y());
        return;
    }
    const ParaAttributes p = ParagraphAttributes();
    // Measured from the first line's indent, just written by FirstIndMouseUp when called from
    // there.
    const int left = trunc((LeftInd->x() + RulerDragOffset - GutterWid) / RulerAdj) - p.firstIndent;
    setParagraphIndents(p.firstIndent, left, p.rightIndent);
    SelectionChange();
}

void NotesEditor::RightIndMouseUp(int)
{
    RulerDragging = false;
    if (!m_dragMoved) {
        RightInd->move(m_dragStartLeft, RightInd->y());
        return;
    }
    const ParaAttributes p = ParagraphAttributes();
    // Measured from the ruler's right edge.
    const int right = trunc((Ruler->contentsRect().width() + RulerDragOffset - RightInd->x() - 2) / RulerAdj) - 12;
    setParagraphIndents(p.firstIndent, p.leftIndent, right);
    SelectionChange();
}

void NotesEditor::RulerResize()
{
    // The line keeps its inset on both sides: a 700-pixel ruler gives 692.
    RulerLine->setFixedWidth(qMax(0, Ruler->contentsRect().width() - 2 * RulerLine->x()));
}

void NotesEditor::DrawRulerMarks()
{
    QString caption;
    caption.reserve(200);
    // A hundred marks, more than any ruler width shows; paintEvent clips the rest.
    for (int i = 0; i < 100; ++i)
        caption += QStringLiteral("\t|");
    Ruler->caption = caption;
    Ruler->update();
}

void NotesEditor::FillFontNames()
{
    // The screen's fonts do not change while the program runs.
    static const QStringList names = [] {
        QStringList all;
        for (const QString& family : QFontDatabase::families())
            all << family.left(32);
        all.sort(Qt::CaseInsensitive);
        all.removeDuplicates();
        return all;
    }();
    // Unblocked, clearing and refilling would change the current index and reach FontNameChange.
    const QSignalBlocker blocker(FontName);
    FontName->clear();
    FontName->addItems(names);
}

void NotesEditor::SetMargins()
{
    Memo->setGutters(GutterWid, GutterWid);
}

// ---- status bar

void NotesEditor::ShowCaretPosition()
{
    const QTextCursor cursor = Memo->textCursor();
    const int s = cursor.selectionStart();
    const QTextDocument* doc = Memo->document();
    const QTextBlock block = doc->findBlock(s);
    // Lines as shown: a wrapped paragraph counts each of its lines.
    int line = block.isValid() ? block.firstLineNumber() : 0;
    if (line < 0)
        line = block.blockNumber();
    int lineStart = block.position();
    if (block.isValid() && block.layout() && block.layout()->lineCount() > 0) {
        const QTextLine l = block.layout()->lineForTextPosition(s - block.position());
        if (l.isValid()) {
            line += l.lineNumber();
            lineStart = block.position() + l.textStart();
        }
    }
    // Counts from selectionStart, not from the cursor's moving end.
    StatusPanels[0]->setText(QString::asprintf("Ligne: %3d   Col: %3d", line + 1, s - lineStart + 1));
}

void NotesEditor::ShowModified(bool modified)
{
    StatusPanels[1]->setText(modified ? QStringLiteral("Modifié") : QString());
}

void NotesEditor::ShowHint(const QString& hint)
{
    // An empty tip clears the bar.
    if (hint.isEmpty())
        StatusBar->clearMessage();
    else
        StatusBar->showMessage(hint);
}

void NotesEditor::becomeHintReceiver()
{
    hintForwarder().receiver = this;
}

void NotesEditor::clearHintReceiver()
{
    hintForwarder().receiver = nullptr;
}

NotesEditor* NotesEditor::hintReceiver()
{
    return hintForwarder().receiver;
}

// ---- file commands

void NotesEditor::FileNew()
{
    // Loaded first, so a note still waiting cannot replace the cleared memo later.
    ensureLoaded();
    // Leaves read-only mode: the new note is editable.
    showReadState({}, {});
    Memo->clear();
    ShowModified(true);
    emit changed();
}

void NotesEditor::FileOpen()
{
    platform::FileDialogOptions options;
    options.folder = initialFolder;
    options.filter = FileFilter;
    if (const auto name = platform::prompter().openFile(options))
        LoadFile(*name);
}

void NotesEditor::LoadFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        platform::prompter().error(platform::AppTitle,
                                   QStringLiteral("Impossible d'ouvrir le fichier %1.\r\n%2")
                                       .arg(QDir::toNativeSeparators(fileName), file.errorString()));
        return;
    }
    const QByteArray bytes = file.readAll();
    // A read error after a successful open gets its own message.
    if (file.error() != QFileDevice::NoError) {
        platform::prompter().error(platform::AppTitle,
                                   QStringLiteral("Erreur de lecture du fichier %1.\r\n%2")
                                       .arg(QDir::toNativeSeparators(fileName), file.errorString()));
        return;
    }
    // RTF is recognised by "{\rtf" after any leading whitespace.
    const bool isRtf = bytes.trimmed().startsWith("{\\rtf");
    // Plain text holding a NUL byte is refused as binary.
    if (!isRtf && bytes.contains('\0')) {
        platform::prompter().error(
            platform::AppTitle,
            QStringLiteral("Le fichier %1 n'est pas un fichier texte.").arg(QDir::toNativeSeparators(fileName)));
        return;
    }
    // The whole replacement is one change for the window. A plain text file in UTF-8 (this system's own) is
    // read as such; any other plain text as Windows-1252, as the stored notes are.
    m_pending = bytes;
    if (!isRtf) {
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8.decode(bytes);
        const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
        // Pure ASCII, and bytes that are not valid UTF-8, go to rtf::read as they are; only valid
        // UTF-8 with non-ASCII bytes is converted. "é" as C3 A9 is converted, while a single E9
        // byte is left as it is.
        if (!utf8.hasError() && !ascii) {
            QTextDocument plain;
            plain.setPlainText(text);
            m_pending = rtf::write(plain);
        }
    }
    // Loaded even when loads are deferred; ensureLoaded silences the change handler, so changed is
    // emitted once below.
    m_hasPending = true;
    ensureLoaded();
    Memo->setFocus();
    emit changed();
    ShowModified(true);
}

void NotesEditor::FileSaveAs()
{
    ensureLoaded();
    platform::FileDialogOptions options;
    options.folder = initialFolder;
    options.filter = FileFilter;
    // The overwrite question is asked below, after ".rtf" may have been added, so it names the
    // file that will be written.
    options.confirmOverwrite = false;
    const auto chosen = platform::prompter().saveFile(options);
    if (!chosen)
        return;
    QString name = *chosen;
    // Only the Film window forces the extension: "notes.txt" becomes "notes.txt.rtf".
    if (m_window == Window::Film && QFileInfo(name).suffix().compare(QLatin1String("rtf"), Qt::CaseInsensitive) != 0)
        name += QStringLiteral(".rtf");
    if (platform::refuseLink(name))
        return;
    // Anything but Yes, Cancel included, keeps the existing file.
    if (QFileInfo::exists(name) &&
        platform::prompter().askYesNoCancel(QStringLiteral("Confirmation"),
                                            QStringLiteral("OK pour Overwriter %1").arg(name)) != platform::Answer::Yes)
        return;
    // note() gives the loaded bytes for a read-only note, so it is saved as it was stored.
    if (const std::optional<QString> error = platform::writeFileReplacing(name, note())) {
        platform::prompter().error(platform::AppTitle, *error);
        return;
    }
    ShowModified(false);
    emit changed();
}

void NotesEditor::FilePrint()
{
    ensureLoaded();
    QPrinter* target = printer();
    if (!platform::prompter().choosePrinter(*target))
        return;
    // Printed to a file: written aside and put in place, a link at its name refused.
    platform::PrintedFile file(*target);
    if (file.problem()) {
        platform::prompter().error(platform::AppTitle, *file.problem());
        return;
    }
    // The job carries no document name.
    target->setDocName(QString());
    Memo->document()->print(target);
    // Only a printer left in its error state is reported.
    if (target->printerState() == QPrinter::Error) {
        platform::prompter().error(platform::AppTitle, QStringLiteral("L'impression a échoué."));
        return;
    }
    if (const std::optional<QString> error = file.putInPlace())
        platform::prompter().error(platform::AppTitle, *error);
}

void NotesEditor::EditUndo()
{
    // Each edit command loads a waiting note first, so it acts on the note and not on the empty
    // document.
    ensureLoaded();
    if (Memo)
        Memo->undo();
}

void NotesEditor::EditCut()
{
    ensureLoaded();
    Memo->cut();
}

void NotesEditor::EditCopy()
{
    ensureLoaded();
    Memo->copy();
}

void NotesEditor::EditPaste()
{
    ensureLoaded();
    Memo->paste();
}

void NotesEditor::MemoEnter()
{
    // Entering the memo loads a waiting note.
    ensureLoaded();
    ShowCaretPosition();
    SelectionChange();
}

// ---- events

bool NotesEditor::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched == m_settledBy && type == QEvent::Show) {
        // The window's children are shown and sized before it.
        m_settledBy->removeEventFilter(this);
        m_settled = true;
        if (isVisible() && m_hasPending) {
            ensureLoaded();
            ShowCaretPosition();
        }
        return false;
    }
    // Only mouse events go on to the ruler and link handling below.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return QWidget::eventFilter(watched, event);
    // A note shown read-only takes neither indents nor links.
    if (m_readOnlyNote)
        return watched == FirstInd || watched == LeftInd || watched == RightInd || watched == LinkFilm ||
               watched == LinkGens || QWidget::eventFilter(watched, event);
    auto* e = static_cast<QMouseEvent*>(event);
    auto* handle = qobject_cast<QLabel*>(watched);
    if (handle && (handle == FirstInd || handle == LeftInd || handle == RightInd)) {
        switch (type) {
        case QEvent::MouseButtonPress:
            // Presses of other buttons are swallowed without starting a drag.
            if (e->button() == Qt::LeftButton)
                RulerItemMouseDown(handle, int(e->position().x()));
            return true;
        case QEvent::MouseMove:
            RulerItemMouseMove(handle, int(e->position().x()));
            return true;
        case QEvent::MouseButtonRelease:
            // A release counts only for the left button and only while a drag is under way.
            if (e->button() != Qt::LeftButton || !RulerDragging)
                return true;
            if (handle == FirstInd)
                FirstIndMouseUp(int(e->position().x()));
            else if (handle == LeftInd)
                LeftIndMouseUp(int(e->position().x()));
            else
                RightIndMouseUp(int(e->position().x()));
            return true;
        default:
            break;
        }
    }
    // The labels act on a left release, and the event still goes on to the base filter.
    if (type == QEvent::MouseButtonRelease && e->button() == Qt::LeftButton) {
        if (watched == LinkFilm)
            emit insertFilmLinkRequested();
        else if (watched == LinkGens)
            emit insertGensLinkRequested();
    }
    return QWidget::eventFilter(watched, event);
}

void NotesEditor::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // Handles are placed again because the right one depends on the ruler's width.
    SetMargins();
    if (m_window == Window::Film)
        RulerResize();
    SelectionChange();
}

void NotesEditor::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Shown inside a window that is already settled, the editor loads a waiting note.
    if (m_settled)
        ensureLoaded();
    // Margins and caret position are set on the first show only.
    if (!m_shown) {
        m_shown = true;
        SetMargins();
        ShowCaretPosition();
    }
}
