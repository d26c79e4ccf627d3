#pragma once

#include "app/records/Rtf.h"

#include <QByteArray>
#include <QFrame>
#include <QPointer>
#include <QPrinter>
#include <QString>
#include <QTextEdit>
#include <QWidget>

class ColorButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QStatusBar;
class QToolBar;
class QToolButton;

// The ruler above the memo: the caption's tab ticks, and the three indent handles inside it.
class NotesRuler : public QFrame {
public:
    explicit NotesRuler(QWidget* parent);
    QString caption; // 100 times a tab and "|"

protected:
    void paintEvent(QPaintEvent* e) override;
};

// The rich-text memo of a notes editor: reports clicks on links (record links and addresses typed in the text)
// and shows them as links.
class NotesMemo : public QTextEdit {
    Q_OBJECT
public:
    explicit NotesMemo(QWidget* parent = nullptr);

    // An empty document of the memo's, with the link display, to fill and then adopt.
    QTextDocument* newDocument();
    // Puts `document` (from newDocument) in place of the current one, deleted when it was ours.
    void adoptDocument(QTextDocument* document);

    // The formatting rectangle: the text keeps these gutters inside the memo.
    void setGutters(int left, int right) { setViewportMargins(left, 0, right, 0); }
    QMargins gutters() const { return viewportMargins(); }

    // The link under a point of the viewport, empty when none.
    QString linkAtPoint(const QPoint& viewportPoint) const;

signals:
    void URLClick(const QString& linkText, Qt::MouseButton button);
    void entered(); // the memo received the focus

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    // Files from the file manager are the window's to handle (a note loaded from the file), not text to insert:
    // the memo's drag and drop ask this before taking a drop.
    bool canInsertFromMimeData(const QMimeData* source) const override;

private:
    QString m_pressedLink;
    QPoint m_pressedAt;
};

// The word-processor-like editor of a record window's long note: formatting toolbar, ruler with three indent
// handles, the memo and a three-panel status bar. The window reads and writes the note (loadNote / note); the
// editor reports every change the user makes through `changed`, which the window connects to its TestChange.
class NotesEditor : public QWidget {
    Q_OBJECT
public:
    enum class Window { Film, Person, Technician };

    // Ruler arithmetic: 96 pixels per inch over 72 points per inch, and the gutter inside the memo.
    static constexpr long double RulerAdj = 4.0L / 3.0L;
    static constexpr int GutterWid = 6;
    // Style set bits of SelectionAttributes.
    static constexpr int StyleBold = 1, StyleItalic = 2, StyleUnderline = 4, StyleStrikeOut = 8;

    // `memoName`: "Observation" or "Biographie".
    NotesEditor(Window window, const QString& memoName, QWidget* parent = nullptr);
    ~NotesEditor() override;

    Window window() const { return m_window; }

    // The note, as the window loads and saves it: RTF, or plain text for older notes. Loading flags nothing as
    // changed and leaves no undo step.
    void loadNote(const QByteArray& rtfOrText);
    QByteArray note() const;
    // Notes read only when the editor is first shown (a record window's hidden page): loadNote keeps the bytes,
    // note() gives them back untouched until then. With `window`, not before that window's own show either: its
    // tabs give their pages, and so the memo, their size only then, and the memo lays out what it shows once.
    void setDeferredLoading(bool defer, QWidget* window = nullptr);
    void ensureLoaded();
    bool hasPendingNote() const { return m_hasPending; }
    // A note that the reader could hold only within its bounds shows as read, read-only, with ReadOnlyNotice
    // naming the bounds; note() then gives back the bytes it was loaded from, so no save changes it.
    bool isReadOnlyNote() const { return m_readOnlyNote; }
    // The notice's text for a read held within `limits`.
    static QString readOnlyMessage(rtf::Limits limits);
    // The window's save ends the undo history.
    void clearUndo();

    // The caret's face and size, in points (the creation steps and the window's stored font).
    void setCaretFont(const QString& family, int points);
    // The creation size in points from a font height in pixels (negative, as stored) and pixels per inch:
    // -(height x 96 / ppi) for the film and person windows, -(height x 72 / ppi) for the technician window,
    // rounded to the nearest whole number.
    static int creationPoints(Window window, int fontHeight, int pixelsPerInch);

    // The printer the print command uses; the editor's own unless the window gives the shared one.
    void setPrinter(QPrinter* printer) { m_printer = printer; }
    QPrinter* printer() const { return m_printer ? m_printer : &m_ownPrinter; }

    // The selection's attributes as the toolbar shows them.
    struct TextAttributes {
        QString face;
        int size = 0; // points
        QColor color;
        int style = 0; // StyleBold | StyleItalic | StyleUnderline | StyleStrikeOut
    };
    struct ParaAttributes {
        Qt::Alignment alignment = Qt::AlignLeft;
        bool numbering = false;
        int firstIndent = 0; // points, from the left margin
        int leftIndent = 0;  // points, of the other lines from the first
        int rightIndent = 0; // points
    };
    TextAttributes SelectionAttributes() const;
    ParaAttributes ParagraphAttributes() const;
    void setParagraphIndents(int firstIndent, int leftIndent, int rightIndent);

    // Handlers, named after their controls.
    void SelectionChange();
    void BoldButtonClick();
    void ItalicButtonClick();
    void UnderlineButtonClick();
    void FontSizeChange();
    void FontNameChange();
    void FontColorChange();
    void AlignButtonClick(QToolButton* button);
    void BulletsButtonClick();
    void RulerItemMouseDown(QLabel* handle, int x);
    void RulerItemMouseMove(QLabel* handle, int x);
    void FirstIndMouseUp(int x);
    void LeftIndMouseUp(int x);
    void RightIndMouseUp(int x);
    void RulerResize();
    void DrawRulerMarks();
    void FillFontNames();
    void SetMargins();
    void ShowCaretPosition();
    void ShowModified(bool modified);
    void ShowHint(const QString& hint);
    void FileNew();
    void FileOpen();
    // Replaces the note by the file's content: RTF as rich text, other text files as plain text.
    void LoadFile(const QString& fileName);
    void FileSaveAs();
    void FilePrint();
    void EditUndo();
    void EditCut();
    void EditCopy();
    void EditPaste();
    void MemoEnter();

    // The application's hints go to the status bar of one editor: the one of the record window created last.
    // Closing any record window clears it.
    void becomeHintReceiver();
    static void clearHintReceiver();
    static NotesEditor* hintReceiver();

    // Controls, named as the windows' code names them.
    NotesMemo* Memo;
    QToolBar* StandardToolBar;
    QToolButton* ToolButton1;
    QToolButton* OpenButton;
    QToolButton* SaveButton;
    QToolButton* PrintButton;
    QToolButton* CutButton;
    QToolButton* CopyButton;
    QToolButton* PasteButton;
    QToolButton* UndoButton;
    QComboBox* FontName;
    QLineEdit* FontSize;
    QSpinBox* UpDown1;
    ColorButton* FontColor;
    QToolButton* BoldButton;
    QToolButton* ItalicButton;
    QToolButton* UnderlineButton;
    QToolButton* LeftAlign;
    QToolButton* CenterAlign;
    QToolButton* RightAlign;
    QToolButton* BulletsButton;
    QLabel* LinkFilm = nullptr; // "F", film and person windows
    QLabel* LinkGens = nullptr; // "A"
    NotesRuler* Ruler;
    QLabel* FirstInd;
    QLabel* LeftInd;
    QLabel* RightInd;
    QFrame* RulerLine;
    QLabel* ReadOnlyNotice; // above the memo, while the note shows read-only
    QStatusBar* StatusBar;
    QLabel* StatusPanels[3];

    bool ToolbarUpdating = false;
    bool RulerDragging = false;
    int RulerDragOffset = 0;

    // The open and save dialogs start here.
    QString initialFolder;

signals:
    // Anything the user changed in the note, through typing, the toolbar, the ruler or the file commands.
    void changed();
    void URLClick(const QString& linkText, Qt::MouseButton button);
    // The "F" and "A" labels.
    void insertFilmLinkRequested();
    void insertGensLinkRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void createToolbar();
    void createRuler();
    void createStatusBar();
    QToolButton* addButton(const char* name, const char* icon, const QString& fallback, const QString& hint,
                           bool checkable = false);
    void setStyleBit(int bit, bool on);
    void placeHandle(QLabel* handle, int left);
    void documentChanged();
    void watchDocument();
    rtf::Limits replaceDocument(const QByteArray& rtfOrText);
    // Read-only with the notice when `limits` changed what the memo shows of `loaded`; editable otherwise.
    void showReadState(rtf::Limits limits, const QByteArray& loaded);

    Window m_window;
    QPrinter* m_printer = nullptr;
    mutable QPrinter m_ownPrinter;
    bool m_loading = false;
    bool m_deferLoads = false;
    QPointer<QWidget> m_settledBy;
    bool m_settled = true;
    bool m_hasPending = false;
    QByteArray m_pending;
    bool m_readOnlyNote = false;
    QByteArray m_loaded; // the note as loaded, while it shows read-only
    QFont m_memoFont;
    bool m_dragMoved = false;
    int m_dragStartLeft = 0;
    bool m_shown = false;
};

// Splits a hint "short|long" into the tooltip (short) and the status-bar text (long); a hint without "|" is both.
void setHint(QWidget* widget, const QString& hint);
