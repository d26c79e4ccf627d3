#pragma once

#include "app/core/ChildForm.h"

#include <QString>

class QLabel;
class QPainter;
class QPlainTextEdit;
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

    QWidget* Sheet;

protected:
    void paintSheet(QPainter& painter) const;
    // The rich text swapped for its plain twin while printing.
    QTextEdit* m_rich = nullptr;
    QPlainTextEdit* m_plain = nullptr;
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
    QTextEdit* LeScriptRich;
    QPlainTextEdit* LeScript;
    QPlainTextEdit* Synopsys;
    QLabel *LblActeur, *LblTech, *LblRealisateur, *LblCompositeur, *LblScenariste, *LblDialoguiste, *LblProducteur,
        *LblDistributeur;
    QPlainTextEdit *Acteurs, *Personnages, *Tech, *Metiers, *Realisateur, *Compositeur, *Scenariste, *Dialoguiste,
        *Producteur, *Distributeur;
    QWidget *JvB, *JvB2;
};

class TPrintGensForm : public TPrintForm {
    Q_OBJECT
public:
    explicit TPrintGensForm(TMainForm& mainForm);
    void fill(TGensForm& person);

    QLabel *LeNomDuGens, *DateN, *DateM, *Pseudo, *AffGens;
    QLabel* Observation[9];
    QTextEdit* Biographie;
    QPlainTextEdit* BioMemo;
};

// Imprimer2Click: the preview of the active film or person window, the one already open for that record brought
// back unchanged. Nothing for any other window.
void Imprimer2Click(TMainForm& mainForm);
void registerPrintPreviews(TMainForm& mainForm);
