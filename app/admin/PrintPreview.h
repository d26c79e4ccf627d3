#pragma once

#include "app/core/ChildForm.h"

#include <QString>

class QEvent;
class QFont;
class QLabel;
class QPainter;
class QTextEdit;
class TFilmForm;
class TGensForm;
class TMainForm;

// The one-page sheets of "Imprimer": a film or a person as its record window shows it (unsaved changes included),
// in a preview window listed under "Impressions", printed scaled to the page by its "Imprimer" button.
class TPrintForm : public TChildForm {
    Q_OBJECT
public:
    TPrintForm(TMainForm& mainForm, const QSize& client);

    int recordNumber() const override { return tag(); }
    void applySharedCommands(TMainForm& mainForm) override; // FormActivate
    // JvCaptionButton1Click: the printer dialog, then the sheet as one image scaled to the page, and the preview
    // closes. False when cancelled or when printing failed (reported).
    bool JvCaptionButton1Click();

    // A text's first `lines` lines kept whole; when it has more, the last kept one loses up to 4 characters and
    // ends with "... ".
    static QString cutToLines(const QString& text, int lines, bool* cut = nullptr);
    // The same cut for the lines a memo shows, its paragraphs wrapped at `width` pixels in `font`: when there are
    // more than `lines`, the last one shown loses 4 characters and ends with "... ", and the rest of the text
    // starts on the line after it, out of sight.
    static QString cutToShownLines(const QString& text, const QFont& font, int width, int lines);
    // The height in pixels of one line of a plain memo in `font`: the font's full line height, or its own line
    // spacing when taller.
    static int lineHeight(const QFont& font);
    // The height in pixels of `lines` lines of a plain memo in `font`.
    static int memoHeight(const QFont& font, int lines) { return lineHeight(font) * lines; }

    QWidget* Sheet;

protected:
    void paintSheet(QPainter& painter) const;
    // The rich text swapped for its plain twin while printing.
    QTextEdit* m_rich = nullptr;
    QTextEdit* m_plain = nullptr;
    TMainForm& m_mainForm;
};

class TPrintFilmForm : public TPrintForm {
    Q_OBJECT
public:
    static constexpr int PreviewLineHeight = 17;
    static constexpr int PreviewGap = 20;

    explicit TPrintFilmForm(TMainForm& mainForm);
    // The sheet of a film window.
    void fill(TFilmForm& film);

    QLabel* LeTitreDuFilm;
    QLabel *TitreOri, *Pays, *Duree, *Annee, *Prod, *Genre, *Note, *AffFilm;
    // The plain memos of the sheet are text edits holding plain text: their lines get the full line height, which a
    // plain text edit's layout ignores.
    QTextEdit* LeScriptRich;
    QTextEdit* LeScript;
    QTextEdit* Synopsys;
    QLabel *LblActeur, *LblTech, *LblRealisateur, *LblCompositeur, *LblScenariste, *LblDialoguiste, *LblProducteur,
        *LblDistributeur;
    QTextEdit *Acteurs, *Personnages, *Tech, *Metiers, *Realisateur, *Compositeur, *Scenariste, *Dialoguiste,
        *Producteur, *Distributeur;
    QWidget *JvB, *JvB2;
    // The web site, a link: italic while the mouse is over it, opened by a click.
    QLabel* JvLabel1;
    QWidget* JvgCheckBox1;

    void JvLabel1MouseEnter();
    void JvLabel1MouseLeave();
    void JvLabel1Click();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
};

class TPrintGensForm : public TPrintForm {
    Q_OBJECT
public:
    explicit TPrintGensForm(TMainForm& mainForm);
    void fill(TGensForm& person);

    QLabel *LeNomDuGens, *DateN, *DateM, *Pseudo, *AffGens;
    QLabel* Observation[9];
    QTextEdit* Biographie;
    QTextEdit* BioMemo;
};

// Imprimer2Click: the preview of the active film or person window, the one already open for that record brought
// back unchanged. Nothing for any other window.
void Imprimer2Click(TMainForm& mainForm);
void registerPrintPreviews(TMainForm& mainForm);
