/*
 * Implements the list dialog that searches films or people by a label picked from one of a fixed
 * set of tables. OpenFromMainForm brings forward the open dialog with the same code or builds one,
 * stores the table in NomTable and calls Charger, which builds the table's statement and passes it
 * to load. load runs it on the temporary transaction, and fill puts the sorted LIBELLE values in
 * the combo box. The search button, or Enter in the combo box through the event filter, passes the
 * current text to FindOrCreateSearch with the target targetOf gives for NomTable. For distributors
 * a keyword button reloads the list filtered by LIKE.
 */
#include "app/lists/SearchByForm.h"

#include "app/core/DataKadr.h"
#include "app/core/MainForm.h"
#include "app/lists/ListeExtractForm.h"
#include "common/fb/Error.h"
#include "common/fb/Statement.h"
#include "platform/Prompter.h"

#include <QCollator>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include <algorithm>

namespace {

const QString Distributeur = QStringLiteral("DISTRIBUTEUR");
const QString OrderByLabel = QStringLiteral("ORDER BY LOWER(CVRASCII(T.LIBELLE))");

// The statement of Charger. `table` is one of the program's own tables, never a typed text.
search::Statement listStatement(const QString& table)
{
    search::Statement st;
    // Tables starting with TAG are joined to TAG on numtag to get their labels; the other tables
    // carry LIBELLE themselves.
    if (table.startsWith(QLatin1String("TAG")))
        // Only the tags used at least once by records of that kind.
        st.lines = {QStringLiteral("SELECT DISTINCT T.NUMTAG, T.LIBELLE FROM TAG T"),
                    QStringLiteral("right join ") + table + QStringLiteral(" TF on"),
                    QStringLiteral("T.numtag = TF.numtag"), QStringLiteral("WHERE T.LIBELLE is not NULL")};
    else
        st.lines = {QStringLiteral("SELECT * from ") + table + QStringLiteral(" T"),
                    QStringLiteral("WHERE T.LIBELLE is not NULL")};
    // The server orders by the lowered, accent-folded label, but fill sorts the labels again on
    // the client.
    st.lines << OrderByLabel;
    return st;
}

search::Statement distributorStatement(const QString& keyword)
{
    // The keyword is bound as :MotCle between two %, so it matches anywhere in the label; an empty
    // keyword gives "%%", which matches every non-null label. Both sides go through
    // LOWER(CVRASCII()), so the match ignores case.
    return {{QStringLiteral("SELECT * from DISTRIBUTEUR T"), QStringLiteral("WHERE T.LIBELLE is not NULL"),
             QStringLiteral("AND LOWER(CVRASCII(T.LIBELLE)) LIKE LOWER(CVRASCII(CAST(:MotCle AS VARCHAR(255))))"),
             OrderByLabel},
            {{QStringLiteral("MotCle"), QLatin1Char('%') + keyword + QLatin1Char('%')}}};
}

} // namespace

TSearchByForm::TSearchByForm(QWidget* parent) : TChildForm(parent)
{
    setObjectName(QStringLiteral("SearchByForm"));
    setWindowTitle(QStringLiteral("Recherche de Film par [SearchByForm]"));

    TheLbl = new QLabel(this);
    TheLbl->setObjectName(QStringLiteral("TheLbl"));
    cb_SearchBy = new QComboBox(this);
    cb_SearchBy->setObjectName(QStringLiteral("cb_SearchBy"));
    cb_SearchBy->setMinimumWidth(260);
    cb_SearchBy->setMaxVisibleItems(20);
    // The filter lets Enter pressed in the combo box start the search.
    cb_SearchBy->installEventFilter(this);
    ButtonSearch = new QToolButton(this);
    ButtonSearch->setObjectName(QStringLiteral("ButtonSearch"));
    ButtonSearch->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    ButtonSearch->setToolTip(QString::fromUtf8("Filtre les Distributeurs par mot clé"));
    // Hidden until Charger lists the distributor table.
    ButtonSearch->hide();
    TheBtn = new QPushButton(QStringLiteral("Rechercher"), this);
    TheBtn->setObjectName(QStringLiteral("TheBtn"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(TheLbl, 0, 0);
    grid->addWidget(cb_SearchBy, 0, 1);
    grid->addWidget(ButtonSearch, 0, 2);
    grid->addWidget(TheBtn, 1, 1, Qt::AlignRight);
    grid->setColumnStretch(1, 1);

    connect(TheBtn, &QPushButton::clicked, this, &TSearchByForm::TheBtnClick);
    connect(ButtonSearch, &QToolButton::clicked, this, &TSearchByForm::ButtonSearchClick);
    // OpenFromMainForm later grows the frame to its size hint when the label or list needs more
    // room.
    resize(DesignWidth, DesignHeight);
}

std::optional<search::Target> TSearchByForm::targetOf(const QString& table)
{
    // Only these five tables are accepted, matched exactly and case-sensitively; three search
    // films, one people and one technicians.
    static const std::pair<const char*, search::Target> tables[] = {{"CATEGORIE", search::Target::Films},
                                                                    {"TAG_FILM", search::Target::Films},
                                                                    {"DISTRIBUTEUR", search::Target::Films},
                                                                    {"TAG_GENS", search::Target::Gens},
                                                                    {"METIERS_TECH", search::Target::Tech}};
    for (const auto& [name, target] : tables)
        if (table == QLatin1String(name))
            return target;
    return std::nullopt;
}

void TSearchByForm::setCaption(const QString& caption)
{
    setWindowTitle(caption);
    // The form may not have an MDI frame yet; when it has one, the frame's title is set too.
    if (QMdiSubWindow* frame = subWindow())
        frame->setWindowTitle(caption);
}

// ---- loading

void TSearchByForm::Charger(const QString& table)
{
    // The table name goes into the statement's text: only the program's own list gets there.
    if (!targetOf(table))
        return;
    load(listStatement(table));
    // The keyword filter applies only to distributors, so the button is hidden again for any other
    // table.
    ButtonSearch->setVisible(table == Distributeur);
}

void TSearchByForm::ButtonSearchClick()
{
    // A cancelled prompt is an empty keyword: every distributor.
    const QString keyword = platform::prompter()
                                .input(QStringLiteral("Filtre Distributeur"), QStringLiteral("Mot Cle: "), QString())
                                .value_or(QString());
    // The filtered rows replace the whole list; NomTable stays DISTRIBUTEUR, so searching works as
    // before.
    load(distributorStatement(keyword));
}

void TSearchByForm::load(const search::Statement& statement)
{
    // Without the data module nothing is run and the list keeps its entries.
    if (!DataKadr)
        return;
    // The dataset outlives the try, so the statement is destroyed when the block ends and fill
    // runs only after a successful open.
    fb::Dataset rows;
    try {
        fb::Statement st(DataKadr->Database, DataKadr->TheTmpTransaction);
        st.setSql(statement.lines);
        for (const auto& [name, value] : statement.params)
            st.setParam(name, value);
        rows = st.open();
    } catch (const fb::Error& e) {
        platform::prompter().error(platform::AppTitle, e.message());
        return;
    }
    fill(rows);
}

void TSearchByForm::fill(const fb::Dataset& rows)
{
    // Both statement forms return a LIBELLE column, so the label is found by name, not by
    // position.
    const int column = rows.columnIndex(QStringLiteral("LIBELLE"));
    QStringList labels;
    for (int r = 0; r < rows.rowCount(); ++r)
        labels << rows.value(r, column).toString();
    // The list control keeps its entries sorted alphabetically, case and accents aside.
    QCollator collator{QLocale(QLocale::French)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // A stable sort keeps labels the French collator finds equal, such as two spellings differing
    // only in case, in the order the query gave them.
    std::stable_sort(labels.begin(), labels.end(),
                     [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    cb_SearchBy->clear();
    // An empty table leaves an empty list, with nothing selected to search.
    cb_SearchBy->addItems(labels);
    // The first entry is selected, so currentText is a label right after loading.
    cb_SearchBy->setCurrentIndex(labels.isEmpty() ? -1 : 0);
}

// ---- searching

void TSearchByForm::TheBtnClick()
{
    // With nothing selected there is nothing to search.
    if (cb_SearchBy->currentIndex() < 0)
        return;
    // NomTable is checked again because it is a public field and could be changed after loading.
    const std::optional<search::Target> target = targetOf(NomTable);
    if (!target)
        return;
    // A window found comes next to this dialog, which stays open.
    FindOrCreateSearch(*target, NomTable, tag(), cb_SearchBy->currentText(), this);
}

bool TSearchByForm::cb_SearchByKeyDown(int key)
{
    // Other keys return false and reach the combo box as usual.
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    TheBtnClick();
    return true;
}

bool TSearchByForm::eventFilter(QObject* watched, QEvent* e)
{
    // Only key presses on the combo box are examined; every other event goes to the base class.
    if (watched == cb_SearchBy && e->type() == QEvent::KeyPress &&
        cb_SearchByKeyDown(static_cast<QKeyEvent*>(e)->key()))
        return true;
    return TChildForm::eventFilter(watched, e);
}

// ---- the main window's side

TSearchByForm* TSearchByForm::OpenFromMainForm(TMainForm& mainForm, int code, const QString& table,
                                               const QString& caption, const QString& label)
{
    // Dialogs are matched by their tag, so each command code has at most one list dialog open.
    for (TChildForm* child : mainForm.childForms()) {
        if (auto* open = qobject_cast<TSearchByForm*>(child); open && open->tag() == code) {
            open->bringForward(&mainForm);
            return open;
        }
    }
    // Created without a parent; addChild hands it to the main window's MDI area.
    auto* form = new TSearchByForm;
    QMdiSubWindow* frame = nullptr;
    try {
        // Once addChild has returned, the frame holds the form, so the cleanup below deletes the
        // frame later; before that, only the bare form exists and is deleted directly.
        frame = mainForm.addChild(form);
        form->setTag(code);
        form->NomTable = table;
        form->Charger(table);
        form->setCaption(caption);
        form->TheLbl->setText(label);
        // Filled: what its label and list need, its design size at least.
        frame->resize(frame->size().expandedTo(frame->sizeHint()));
        form->bringForward(&mainForm);
        form->cb_SearchBy->setFocus();
    } catch (...) {
        // Not reported: the dialog does not appear.
        if (frame)
            frame->deleteLater();
        else
            delete form;
        return nullptr;
    }
    return form;
}
