// The record exchange over real databases: the extraction database, the film copy with its matching
// rules, the exchange file and its import.
#include "app/admin/Exchange.h"
#include "app/admin/AdminCommands.h"
#include "app/core/DataKadr.h"
#include "app/core/FormatsLocaux.h"
#include "app/core/MainForm.h"
#include "app/core/MemoryTable.h"
#include "app/records/FilmForm.h"
#include "app/records/GensForm.h"
#include "app/records/StringGrid.h"
#include "common/fb/Attachment.h"
#include "common/fb/Service.h"
#include "common/fb/Statement.h"
#include "common/fb/Transaction.h"
#include "common/schema/Schema.h"
#include "tests/records/RecordWindowsFixture.h"
#include "tests/support/EndlessTrigger.h"
#include "tests/support/LocalServer.h"
#include "tests/support/TestPictures.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QProcess>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <iostream>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::settle;

// Fixture for the exchange tests. seed() fills the user's database with film 7 and everything
// linked to it: a category, two people, two distributors, a technician with a trade, a tag and two
// pictures. started() registers the record windows and the exchange commands after each program
// start. The other helpers create the extraction database, open a record window as the active one,
// or read and write the extraction database directly, with a fresh attachment for each call.
class ExchangeTest : public testsupport::RecordWindowsFixture {
protected:
    // Set again by started() after every program start, so after restart() they point at the new
    // main form's commands.
    TAdminCommands* admin = nullptr;
    // Set together with admin in started(), after it, because registerExchange takes the admin
    // commands.
    TExchange* exchange = nullptr;
    // A 30×45 PNG, used as the poster of film 7 (NUM_AFF 50) and compared byte for byte after each
    // copy.
    QByteArray poster = testsupport::encodedPicture(testsupport::filledPicture(30, 45, Qt::red), "PNG");
    // A 20×20 PNG, so its bytes differ from the poster's; it is linked to film 7 and, in some
    // tests, to a person.
    QByteArray photo = testsupport::encodedPicture(testsupport::filledPicture(20, 20, Qt::blue), "PNG");

    // Runs on the user's database before the program starts, and each test's own inserts come on
    // top of it.
    void seed() override
    {
        sql("insert into CATEGORIE (NUMCTGIE, LIBELLE) values (1, 'Drame')");
        sql("insert into FILM (NUMFILM, TITRE, NUMCTGIE, SYNOPSYS, NUM_AFF, ANN_E, CIN_TV) values (7, 'Le Jour se "
            "lève', 1, 'Un ouvrier...', 50, 1939, 'X')");
        sql("insert into GENS (NUMGENS, ALIAS) values (1, 'Jean Gabin')");
        sql("insert into GENS (NUMGENS, ALIAS) values (2, 'Marcel Carné')");
        sql("insert into ACTEUR (NUMFILM, NUMGENS, NUMORDRE, PERSONNAGE) values (7, 1, 1, 'François')");
        sql("insert into REALISATEUR (NUMFILM, NUMGENS, NUMORDRE) values (7, 2, 1)");
        // Labels 1 and 2 differ only in case and accents, which lets
        // NamesAreMatchedLiterallyAccentsFoldedForLabels tell the two rules apart.
        sql("insert into DISTRIBUTEUR (NUMDISTRIBUTEUR, LIBELLE) values (1, 'Societe')");
        sql("insert into DISTRIBUTEUR (NUMDISTRIBUTEUR, LIBELLE) values (2, 'société')");
        sql("insert into DISTRI_FILM (NUMDISTRIBUTEUR, NUMFILM, NUMORDRE) values (1, 7, 1)");
        sql("insert into DISTRI_FILM (NUMDISTRIBUTEUR, NUMFILM, NUMORDRE) values (2, 7, 2)");
        sql("insert into TECHNICIEN (NUMTECH, ALIAS) values (1, 'Jean d''Eaubonne')");
        sql("insert into METIERS_TECH (NUMMETIER, LIBELLE) values (1, 'Décors')");
        sql("insert into TECH_METIER_FILM (NUMTECH, NUMMETIER, NUMFILM, NUMORDRE) values (1, 1, 7, 1)");
        sql("insert into TAG (NUMTAG, LIBELLE) values (1, 'Polar')");
        sql("insert into TAG_FILM (NUMTAG, NUMFILM) values (1, 7)");
        // The ? is bound to the poster's bytes, so the blob holds exactly the array that the
        // checks compare against.
        sql("insert into MULTIMEDIA (NUMXTRA, TITRE, EXTRAIT) values (50, 'affiche.png', ?)", {poster});
        sql("insert into MULTIMEDIA (NUMXTRA, TITRE, EXTRAIT) values (51, 'photo.png', ?)", {photo});
        // Both pictures become 'Image' extras of film 7, and 50 is also the film's poster through
        // NUM_AFF, so one row plays two roles.
        for (int x : {50, 51})
            sql("insert into XTRA_MVI (NUMXTRA, NUMFILM, TYPEXTRA) values (?, 7, 'Image')", {x});
    }
    // Called after every program start, including those in restart(), because each new main form
    // needs its openers and commands registered again.
    void started() override
    {
        TFilmForm::registerOpeners(*mainForm);
        TGensForm::registerOpeners(*mainForm);
        admin = registerAdminCommands(*mainForm);
        exchange = registerExchange(*mainForm, *admin);
    }

    // The program ended and started again over the same program folder: the windows go before the data module.
    void restart()
    {
        mainForm.reset();
        // Lets pending events and deferred deletions of the old windows run before the data module
        // is destroyed.
        settle();
        dataKadr.reset();
        startProgram();
        // An EXPECT and not an ASSERT: started() still runs, and the prompter's messages explain
        // the failed connection.
        EXPECT_TRUE(dataKadr->Database.isConnected()) << prompter.texts().join('\n').toStdString();
        started();
        mainForm->show();
        settle();
        // Drops the start-up messages, so later checks on prompter.texts() see only the test's own
        // actions.
        prompter.clear();
    }
    QString createExtraction()
    {
        // The extraction goes in Fiches under the test folder, a folder only the test user owns.
        // NoExtractionDatabaseOrExchangeFileIsWrittenInAFolderOthersCanChange relies on this.
        const QString target = folder.filePath(QStringLiteral("Fiches"));
        QDir().mkpath(target);
        // The folder answer must be queued before the command asks for it. A caller whose
        // extraction already holds copied records queues a yes first, for the question about
        // giving them up.
        prompter.answerFile(target);
        exchange->CrationBaseVide1Click();
        settle();
        prompter.clear();
        // Returns an empty string when the creation was refused, which callers check with
        // isEmpty().
        return exchange->extractionDatabase();
    }
    TFilmForm* openFilm(int n)
    {
        // Settled before the pages are built, so the window's loading has finished.
        TFilmForm* form = TFilmForm::OpenFilmWindow(n, mainForm.get());
        settle();
        // Builds every page of the window, so that grids such as RealisateurGrid exist before a
        // test writes into them.
        form->ensureAllPages();
        // The extraction and import commands take no record argument and act on the record window
        // made active here.
        mainForm->MdiArea->setActiveSubWindow(form->subWindow());
        settle();
        prompter.clear();
        return form;
    }
    TGensForm* openGens(int n)
    {
        TGensForm* form = TGensForm::OpenGensWindow(n, mainForm.get());
        settle();
        mainForm->MdiArea->setActiveSubWindow(form->subWindow());
        settle();
        prompter.clear();
        return form;
    }
    // One statement on the extraction database as SYSDBA.
    QStringList extracted(const char* text)
    {
        // A new attachment for each call, so each statement reads what the program has committed
        // in the extraction database so far.
        fb::Attachment db({exchange->extractionDatabase(), QStringLiteral("SYSDBA"), QString(), QString()});
        db.connect();
        fb::Transaction tr(db);
        fb::Statement st(db, tr);
        st.setSql(QString::fromUtf8(text));
        st.execute();
        QStringList out;
        while (st.fetch()) {
            QStringList columns;
            // Joins the columns with '|' and writes SQL null as "null". For example, title, true,
            // 1939, a null PROD and 'X' give "Le Jour se lève|true|1939|null|X".
            for (int c = 0; c < st.columnCount(); ++c)
                columns << (st.value(c).isNull() ? QStringLiteral("null") : st.value(c).toString());
            out << columns.join(u'|');
        }
        st.close();
        tr.commit();
        return out;
    }
    // One statement on the extraction database as SYSDBA, committed.
    void intoExtraction(const char* text, const QVariantList& values = {})
    {
        // Values bind to the ? markers in order, and runSql commits, so the next command of the
        // program sees the rows.
        testsupport::runSql(exchange->extractionDatabase(), QString::fromUtf8(text), values);
    }
    QByteArray extractedBytes(const char* text)
    {
        fb::Attachment db({exchange->extractionDatabase(), QStringLiteral("SYSDBA"), QString(), QString()});
        db.connect();
        fb::Transaction tr(db);
        fb::Statement st(db, tr);
        st.setSql(QString::fromUtf8(text));
        st.execute();
        // Only the first column of the first row is read; when no row matches, the result is an
        // empty array, which never equals a non-empty picture.
        const QByteArray bytes = st.fetch() ? st.value(0).toByteArray() : QByteArray();
        st.close();
        tr.commit();
        return bytes;
    }
};

TEST_F(ExchangeTest, AFilmIsCopiedWholeIntoANewExtractionDatabase)
{
    const QString path = createExtraction();
    ASSERT_FALSE(path.isEmpty()) << prompter.texts().join('\n').toStdString();
    // Once an extraction database exists, the film extraction action is enabled with Ctrl+F, and
    // opening an exchange file is disabled until the extraction is written out.
    EXPECT_TRUE(mainForm->ExtactionFicheFilm1->isEnabled());
    EXPECT_EQ(mainForm->ExtactionFicheFilm1->shortcut(), QKeySequence(QStringLiteral("Ctrl+F")));
    EXPECT_FALSE(mainForm->N1OuvrirSauvegarde1->isEnabled());

    TFilmForm* form = openFilm(7);
    // Rows 1 and 3 of a grid filled, row 2 empty: their places are kept.
    form->RealisateurGrid->setRowCount(4);
    // The cells are set in the open window only. The copy therefore takes what the window shows,
    // not what the user's database holds: column 1, row indexes 0 and 2, which become NUMORDRE 1
    // and 3, with no renumbering over the empty index 1.
    form->RealisateurGrid->clearCells();
    form->RealisateurGrid->setCells(1, 0, QString::fromUtf8("Marcel Carné"));
    form->RealisateurGrid->setCells(1, 2, QStringLiteral("Jacques Prévert"));
    // Three entries, two of them differing only in case, give two tags in the extraction: Polar
    // and Réaliste.
    form->LesTags->setPlainText(QStringLiteral("Polar ; polar ; Réaliste"));
    // 31/02/2003 is no real date. The copy warns once and stores PROD as null, which the check on
    // the FILM row confirms.
    form->Prod->setText(QStringLiteral("31/02/2003"));
    // Marked as saved, so the window's own edits are not refused as unsaved.
    form->Dirty = false, form->ClosingAllowed = true;
    form->setTag(0);
    // Returns true once the record is copied; the window is then closed, as the
    // findChildByClassAndNumber check shows.
    EXPECT_TRUE(exchange->ExtactionFicheFilm1Click()) << prompter.texts().join('\n').toStdString();
    EXPECT_EQ(prompter.texts(), QStringList{QString::fromUtf8(
                                    "La date de Sortie en salles n'est pas valide\r\nEt ne sera pas enregistrée !!!")});
    settle();
    EXPECT_EQ(mainForm->findChildByClassAndNumber("TFilmForm", 7), nullptr);

    EXPECT_EQ(extracted("select TITRE, THE_SOUNDEX is not null, ANN_E, PROD, CIN_TV from FILM"),
              QStringList{QString::fromUtf8("Le Jour se lève|true|1939|null|X")});
    EXPECT_EQ(extracted("select G.ALIAS, R.NUMORDRE from REALISATEUR R join GENS G on G.NUMGENS = R.NUMGENS"
                        " order by R.NUMORDRE"),
              (QStringList{QString::fromUtf8("Marcel Carné|1"), QString::fromUtf8("Jacques Prévert|3")}));
    EXPECT_EQ(extracted("select T.LIBELLE from TAG_FILM L join TAG T on T.NUMTAG = L.NUMTAG order by T.LIBELLE"),
              (QStringList{QStringLiteral("Polar"), QString::fromUtf8("Réaliste")}));
    // The poster is stored under a title built from its number: NUM_AFF 50 gives
    // "Affiche_Film_50".
    EXPECT_EQ(extracted("select M.TITRE from FILM F join MULTIMEDIA M on M.NUMXTRA = F.NUM_AFF"),
              QStringList{QStringLiteral("Affiche_Film_50")});
    EXPECT_EQ(extractedBytes("select M.EXTRAIT from FILM F join MULTIMEDIA M on M.NUMXTRA = F.NUM_AFF"), poster);
    EXPECT_EQ(extractedBytes("select EXTRAIT from MULTIMEDIA where TITRE = 'photo.png'"), photo);
    EXPECT_EQ(extracted("select P.PERSONNAGE from ACTEUR P"), QStringList{QString::fromUtf8("François")});
    EXPECT_EQ(extracted("select M.LIBELLE from TECH_METIER_FILM L join METIERS_TECH M on M.NUMMETIER = L.NUMMETIER"),
              QStringList{QString::fromUtf8("Décors")});

    // Another film with the same people, genre, trade and tag: they are found again, not created twice.
    sql("insert into FILM (NUMFILM, TITRE, NUMCTGIE) values (8, 'Quai des brumes', 1)");
    // Film 8 shares the actor, the director, the technician's trade, the category and the tag with
    // film 7, so the copy should find each of them again.
    sql("insert into ACTEUR (NUMFILM, NUMGENS, NUMORDRE) values (8, 1, 1)");
    sql("insert into REALISATEUR (NUMFILM, NUMGENS, NUMORDRE) values (8, 2, 1)");
    sql("insert into TECH_METIER_FILM (NUMTECH, NUMMETIER, NUMFILM, NUMORDRE) values (1, 1, 8, 1)");
    sql("insert into TAG_FILM (NUMTAG, NUMFILM) values (1, 8)");
    form = openFilm(8);
    EXPECT_TRUE(exchange->ExtactionFicheFilm1Click()) << prompter.texts().join('\n').toStdString();
    // The expected counts, traced: 3 GENS (the actor plus the two directors typed into film 7's
    // grid), 1 technician, 1 trade, 2 tags, 1 'Drame' category, and 2 exported records.
    EXPECT_EQ(extracted("select count(*) from FILM"), QStringList{QStringLiteral("2")});
    EXPECT_EQ(extracted("select count(*) from GENS"), QStringList{QStringLiteral("3")});
    EXPECT_EQ(extracted("select count(*) from TECHNICIEN"), QStringList{QStringLiteral("1")});
    EXPECT_EQ(extracted("select count(*) from METIERS_TECH"), QStringList{QStringLiteral("1")});
    EXPECT_EQ(extracted("select count(*) from TAG"), QStringList{QStringLiteral("2")});
    EXPECT_EQ(extracted("select count(*) from CATEGORIE where LIBELLE = 'Drame'"), QStringList{QStringLiteral("1")});
    EXPECT_EQ(exchange->exportedRecords(), 2);
}

TEST_F(ExchangeTest, NamesAreMatchedLiterallyAccentsFoldedForLabels)
{
    // A second technician and trade on film 7, at order 2, give the matching rules two spellings
    // to choose between.
    sql("insert into TECHNICIEN (NUMTECH, ALIAS) values (2, 'Emile Tech')");
    sql("insert into METIERS_TECH (NUMMETIER, LIBELLE) values (2, 'Eclairagiste')");
    sql("insert into TECH_METIER_FILM (NUMTECH, NUMMETIER, NUMFILM, NUMORDRE) values (2, 2, 7, 2)");
    createExtraction();
    // The target already holds these; the film's entries are matched against them.
    {
        // One transaction for all the inserts, committed once; the statement is reused, with new
        // SQL before each execute.
        fb::Attachment db({exchange->extractionDatabase(), QStringLiteral("SYSDBA"), QString(), QString()});
        db.connect();
        fb::Transaction tr(db);
        fb::Statement st(db, tr);
        for (const char* text : {"insert into DISTRIBUTEUR (NUMDISTRIBUTEUR, LIBELLE) values (40, 'Société')",
                                 "insert into GENS (NUMGENS, ALIAS) values (40, 'Jean_Gabin')",
                                 "insert into TECHNICIEN (NUMTECH, ALIAS) values (40, 'Jean d''Eaubonne')",
                                 "insert into TECHNICIEN (NUMTECH, ALIAS) values (2, 'Autre Tech')",
                                 "insert into TECHNICIEN (NUMTECH, ALIAS) values (6, 'Émile Tech')",
                                 "insert into TECHNICIEN (NUMTECH, ALIAS) values (7, 'Emile Tech')",
                                 "insert into METIERS_TECH (NUMMETIER, LIBELLE) values (62, 'Éclairagiste')",
                                 "insert into METIERS_TECH (NUMMETIER, LIBELLE) values (63, 'Eclairagiste')"}) {
            st.setSql(QString::fromUtf8(text));
            st.execute();
        }
        tr.commit();
    }
    openFilm(7);
    ASSERT_TRUE(exchange->ExtactionFicheFilm1Click()) << prompter.texts().join('\n').toStdString();
    // "Societe" finds "Société"; "société" is another one; "Jean Gabin" is not "Jean_Gabin"; the apostrophe matches;
    // "Emile Tech" and "Eclairagiste" find their own spelling before the accented ones, not the sent numbers.
    EXPECT_EQ(extracted("select D.NUMDISTRIBUTEUR, D.LIBELLE from DISTRI_FILM L join DISTRIBUTEUR D"
                        " on D.NUMDISTRIBUTEUR = L.NUMDISTRIBUTEUR order by L.NUMORDRE"),
              (QStringList{QString::fromUtf8("40|Société"), QString::fromUtf8("2|société")}));
    // The person is copied anew, because an underscore is not a space to the literal name match.
    EXPECT_EQ(extracted("select G.ALIAS from ACTEUR A join GENS G on G.NUMGENS = A.NUMGENS"),
              QStringList{QStringLiteral("Jean Gabin")});
    // Order 1 finds target technician 40 through the doubled apostrophe. Order 2 finds 7, the
    // exact spelling, not 6 with the accent, and not 2, which holds the sent number under another
    // name.
    EXPECT_EQ(extracted("select NUMTECH from TECH_METIER_FILM order by NUMORDRE"), (QStringList{"40", "7"}));
    EXPECT_EQ(extracted("select NUMMETIER from TECH_METIER_FILM where NUMORDRE = 2"), QStringList{"63"});
}

TEST_F(ExchangeTest, UnsavedWindowsAreRefusedAndTheExchangeFileIsABackup)
{
    createExtraction();
    TFilmForm* form = openFilm(7);
    // Editing the title sets Dirty, which the ASSERT checks before the copy is attempted.
    form->TitreFilm->setText(QStringLiteral("Autre titre"));
    ASSERT_TRUE(form->Dirty);
    EXPECT_FALSE(exchange->ExtactionFicheFilm1Click());
    EXPECT_EQ(prompter.texts(), QStringList{QStringLiteral("Cette fiche n a pas ete enregistrée")});
    // The refused copy writes nothing: the FILM count is still 0.
    EXPECT_EQ(extracted("select count(*) from FILM"), QStringList{QStringLiteral("0")});
    // Going back to the saved values makes the window clean again, and the same copy then
    // succeeds.
    form->CancelChanges();
    ASSERT_TRUE(exchange->ExtactionFicheFilm1Click()) << prompter.texts().join('\n').toStdString();

    // Replacing the extraction database with a copy not written out asks first.
    prompter.clear();
    // Answering No to the replace question keeps the current extraction and its one copied record,
    // as exportedRecords() shows.
    prompter.answerNo();
    exchange->CrationBaseVide1Click();
    EXPECT_EQ(exchange->exportedRecords(), 1);

    const QString extraction = exchange->extractionDatabase();
    const QStringList films = extracted("select TITRE from FILM");
    prompter.clear();
    // Writing out the exchange file puts ExtractKADREX21.FKB next to the extraction database and
    // removes that database. The film extraction action is then disabled and loses its shortcut,
    // and opening an exchange file becomes possible again.
    exchange->SauvegardeBaseExportation1Click();
    const QString file = QFileInfo(extraction).absolutePath() + QStringLiteral("/ExtractKADREX21.FKB");
    ASSERT_TRUE(QFileInfo::exists(file)) << prompter.texts().join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(extraction));
    EXPECT_FALSE(mainForm->ExtactionFicheFilm1->isEnabled());
    EXPECT_TRUE(mainForm->ExtactionFicheFilm1->shortcut().isEmpty());
    EXPECT_TRUE(mainForm->N1OuvrirSauvegarde1->isEnabled());

    // Firebird's own tool restores it, with the films copied.
    const QString restored = folder.filePath(QStringLiteral("restored.fdb"));
    // gbak -c creates a database from the file and must exit 0; this shows the exchange file is a
    // Firebird backup.
    ASSERT_EQ(QProcess::execute(QStringLiteral("gbak"), {QStringLiteral("-c"), QStringLiteral("-user"),
                                                         QStringLiteral("SYSDBA"), file, restored}),
              0);
    fb::Attachment db({restored, QStringLiteral("SYSDBA"), QString(), QString()});
    db.connect();
    fb::Transaction tr(db);
    fb::Statement st(db, tr);
    st.setSql(QStringLiteral("select TITRE from FILM"));
    st.execute();
    QStringList titles;
    while (st.fetch())
        titles << st.value(0).toString();
    // The restored titles must equal those read from the extraction database before it was written
    // out.
    EXPECT_EQ(titles, films);
    st.close();
    tr.commit();
}

TEST_F(ExchangeTest, AnExtractionDatabaseOfAnEarlierRunIsReplacedOnlyWhenAllowed)
{
    const QString fiches = folder.filePath(QStringLiteral("Fiches"));
    const QString path = fiches + QStringLiteral("/ExtractKADREX21.FDB");
    // Counts FILM plus GENS rows in the extraction file by its path, without the program, so it
    // works when no extraction is open.
    const auto records = [&path] {
        return testsupport::runSql(path,
                                   QStringLiteral("select (select count(*) from FILM) + (select count(*) from GENS)"
                                                  " from RDB$DATABASE"))
            .toInt();
    };
    const QByteArray notADatabase("pas une base");
    // What a first run leaves at the path: a database holding a copied film, an empty database, or
    // bytes that are no database.
    enum Left { CopiedFilm, Empty, NotADatabase };
    const struct {
        const char* what;
        Left left;
        // The question expected when the folder is chosen again; empty means the file is replaced
        // without any question.
        QString question;
    } cases[] = {
        {"a film copied and not written out", CopiedFilm,
         QString::fromUtf8("La base d'extraction ") + path +
             QString::fromUtf8(" contient des fiches qui ne sont pas encore dans un fichier d'extraction.\r\n"
                               "Les abandonner ?")},
        {"an empty extraction database", Empty, QString()},
        {"a file that is no database", NotADatabase,
         QStringLiteral("Le fichier ") + path + QString::fromUtf8(" n'a pas pu être lu comme une base d'extraction")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh program and removes what the previous case left at the
        // path.
        restart();
        QFile::remove(path);
        if (c.left == NotADatabase) {
            QDir().mkpath(fiches);
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(notADatabase);
        } else {
            // createExtraction must land exactly on Fiches/ExtractKADREX21.FDB, the path that the
            // later run finds again.
            ASSERT_EQ(createExtraction(), path);
        }
        int copied = 0;
        if (c.left == CopiedFilm) {
            openFilm(7);
            ASSERT_TRUE(exchange->ExtactionFicheFilm1Click()) << prompter.texts().join('\n').toStdString();
            copied = records();
            ASSERT_GT(copied, 0);
        }
        // A second start, so the program opens with no extraction database and meets the left file
        // only when the folder is chosen.
        restart();

        // The folder answer, then No for the question the left file may raise.
        prompter.answerFile(fiches).answerNo();
        exchange->CrationBaseVide1Click();
        settle();
        const QStringList told = prompter.texts();
        // told[0] comes before the question, so told[1] is the message the case checks.
        ASSERT_GE(told.size(), 2);
        if (!c.question.isEmpty()) {
            // Refused: the file stays as it was, and no extraction database is open.
            EXPECT_TRUE(told[1].startsWith(c.question)) << told[1].toStdString();
            // Exactly two messages: after a refusal, no creation notice follows.
            EXPECT_EQ(told.size(), 2) << told.join('\n').toStdString();
            EXPECT_TRUE(exchange->extractionDatabase().isEmpty());
            EXPECT_FALSE(mainForm->ExtactionFicheFilm1->isEnabled());
            if (c.left == CopiedFilm) {
                EXPECT_EQ(records(), copied);
            } else {
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::ReadOnly));
                EXPECT_EQ(file.readAll(), notADatabase);
            }
            prompter.clear();
            // The same choice again with Yes: the left file is replaced, and the checks after the
            // branch apply to both paths.
            prompter.answerFile(fiches).answerYes();
            exchange->CrationBaseVide1Click();
            settle();
        } else {
            // With no question asked, the queued No is still pending, so exactly one answer is
            // left.
            EXPECT_EQ(prompter.pending(), 1) << told.join('\n').toStdString();
        }
        EXPECT_TRUE(prompter.texts().last().startsWith(QString::fromUtf8("Une base d'extraction viens d'être créée")))
            << prompter.texts().join('\n').toStdString();
        EXPECT_EQ(exchange->extractionDatabase(), path);
        // The new database starts empty: 0 films plus 0 people.
        EXPECT_EQ(records(), 0);
    }
}

TEST_F(ExchangeTest, APersonIsCopiedWithoutBlankingOrDuplicating)
{
    sql("insert into GENS (NUMGENS, ALIAS) values (3, 'Jacques Prévert')");
    // Person 1 and person 3 form a pseudonym pair, which must arrive mapped onto the target's
    // numbers.
    sql("insert into PSEUDOS (NUMGENS1, NUMGENS2) values (1, 3)");
    sql("insert into TAG (NUMTAG, LIBELLE) values (2, 'Acteur')");
    sql("insert into TAG_GENS (NUMTAG, NUMGENS) values (2, 1)");
    sql("insert into XTRA_GENS (NUMXTRA, NUMGENS, TYPEXTRA) values (51, 1, 'Image')");
    createExtraction();
    // The target knows the person with a biography and a pseudonym pair of someone else's.
    {
        // The target already holds the actor as 10 with a biography, the pair's other member as
        // 11, and a pair (12, 10) that belongs to another person.
        fb::Attachment db({exchange->extractionDatabase(), QStringLiteral("SYSDBA"), QString(), QString()});
        db.connect();
        fb::Transaction tr(db);
        fb::Statement st(db, tr);
        for (const char* text :
             {"insert into GENS (NUMGENS, ALIAS, BIOGRAPHIE) values (10, 'Jean Gabin', 'Né à Paris.')",
              "insert into GENS (NUMGENS, ALIAS) values (11, 'Jacques Prévert')",
              "insert into GENS (NUMGENS, ALIAS) values (12, 'Autre')",
              "insert into PSEUDOS (NUMGENS1, NUMGENS2) values (12, 10)"}) {
            st.setSql(QString::fromUtf8(text));
            st.execute();
        }
        tr.commit();
    }
    openGens(1);
    ASSERT_TRUE(exchange->ExtractionFicheActeur1Click()) << prompter.texts().join('\n').toStdString();
    // The actor is matched with row 10 and not inserted a second time.
    EXPECT_EQ(extracted("select count(*) from GENS where ALIAS = 'Jean Gabin'"), QStringList{QStringLiteral("1")});
    // The sent person has no biography, and the target's biography is kept, not blanked. DATA
    // reads 'B' after the copy.
    EXPECT_EQ(extracted("select octet_length(BIOGRAPHIE) > 0, DATA from GENS where NUMGENS = 10"),
              QStringList{QStringLiteral("true|B")});
    EXPECT_EQ(extracted("select T.LIBELLE from TAG_GENS L join TAG T on T.NUMTAG = L.NUMTAG where L.NUMGENS = 10"),
              QStringList{QStringLiteral("Acteur")});
    // The sent pair (1, 3) becomes (10, 11), and the target's own pair (12, 10) is kept.
    EXPECT_EQ(extracted("select NUMGENS1, NUMGENS2 from PSEUDOS order by NUMGENS1"),
              (QStringList{QStringLiteral("10|11"), QStringLiteral("12|10")}));
    EXPECT_EQ(extracted("select count(*) from XTRA_GENS where NUMGENS = 10"), QStringList{QStringLiteral("1")});
    // The photo linked to person 1 arrives linked to row 10 with the same bytes.
    EXPECT_EQ(extractedBytes("select M.EXTRAIT from XTRA_GENS X join MULTIMEDIA M on M.NUMXTRA = X.NUMXTRA"), photo);
}

TEST_F(ExchangeTest, ALibraryPhotoIsSkippedOnlyWhenTheTargetHoldsItsBytes)
{
    sql("insert into XTRA_GENS (NUMXTRA, NUMGENS, TYPEXTRA) values (51, 1, 'Image')");
    QByteArray sameSize = photo;
    // Flips the lowest bit of the middle byte. The copy keeps the same title and length but
    // different content, so only a byte comparison can tell the two apart.
    sameSize[sameSize.size() / 2] = char(sameSize.at(sameSize.size() / 2) ^ 0x01);
    const struct {
        const char* held;
        QByteArray bytes;
        // The number of XTRA_GENS rows expected for row 10: 1 when the target's photo is skipped
        // as already held, 2 when the sent photo is added.
        int items;
    } cases[] = {
        {"the same photo", photo, 1},
        {"another photo of the same title and size", sameSize, 2},
    };
    for (const auto& c : cases) {
        // The previous case's extraction database is given up.
        if (exchange->exportedRecords() > 0)
            prompter.answerYes();
        // From the second case on, the previous case's extraction holds a copied record, and the
        // queued yes answers the question about giving it up.
        ASSERT_FALSE(createExtraction().isEmpty());
        intoExtraction("insert into GENS (NUMGENS, ALIAS) values (10, 'Jean Gabin')");
        // The target's photo 60 has the sent photo's title, with the bytes of the case.
        intoExtraction("insert into MULTIMEDIA (NUMXTRA, TITRE, EXTRAIT) values (60, 'photo.png', ?)", {c.bytes});
        intoExtraction("insert into XTRA_GENS (NUMXTRA, NUMGENS, TYPEXTRA) values (60, 10, 'Image')");
        openGens(1);
        ASSERT_TRUE(exchange->ExtractionFicheActeur1Click()) << prompter.texts().join('\n').toStdString();
        EXPECT_EQ(extracted("select count(*) from XTRA_GENS where NUMGENS = 10"), QStringList{QString::number(c.items)})
            << c.held;
        if (c.items == 2) {
            // With two photos, the one that is not 60 must carry the sent photo's exact bytes.
            EXPECT_EQ(extractedBytes("select M.EXTRAIT from XTRA_GENS X join MULTIMEDIA M on M.NUMXTRA = X.NUMXTRA"
                                     " where X.NUMGENS = 10 and X.NUMXTRA <> 60"),
                      photo);
        }
    }
}

TEST_F(ExchangeTest, ARecordCopiedAlreadyIsNotCopiedAgain)
{
    sql("insert into XTRA_GENS (NUMXTRA, NUMGENS, TYPEXTRA) values (51, 1, 'Image')");
    createExtraction();
    openFilm(7);
    ASSERT_TRUE(exchange->ExtactionFicheFilm1Click()) << prompter.texts().join('\n').toStdString();
    openGens(1);
    ASSERT_TRUE(exchange->ExtractionFicheActeur1Click()) << prompter.texts().join('\n').toStdString();
    // max(NUMGENS) is in the snapshot so that a new person row shows as a change even when counts
    // alone could hide it.
    const char* const content =
        "select (select count(*) from FILM), (select count(*) from GENS), (select count(*) from ACTEUR),"
        " (select count(*) from MULTIMEDIA), (select count(*) from XTRA_GENS), (select count(*) from TAG_GENS),"
        " (select max(NUMGENS) from GENS) from RDB$DATABASE";
    const QStringList before = extracted(content);
    const QString told = QString::fromUtf8("Cette fiche est déjà copiée dans la base d'extraction.\r\n"
                                           "Elle n'y est pas copiée une seconde fois.");

    // Opened again and copied again, as a user unsure of the first time does: told, and nothing written.
    openFilm(7);
    // The second copy of the same film returns false. Unlike a successful copy, it leaves the
    // window open, as the next check shows.
    EXPECT_FALSE(exchange->ExtactionFicheFilm1Click());
    EXPECT_EQ(prompter.texts(), QStringList{told});
    EXPECT_NE(mainForm->findChildByClassAndNumber("TFilmForm", 7), nullptr);
    openGens(1);
    EXPECT_FALSE(exchange->ExtractionFicheActeur1Click());
    EXPECT_EQ(prompter.texts(), QStringList{told});
    EXPECT_EQ(extracted(content), before);
    // The refused copies count nothing: the count stays at the 2 records of the first copies.
    EXPECT_EQ(exchange->exportedRecords(), 2);

    // A new extraction database takes them again.
    prompter.answerYes();
    // The yes queued just above gives up the old extraction; in the new database, film 7 can be
    // copied once more.
    createExtraction();
    openFilm(7);
    EXPECT_TRUE(exchange->ExtactionFicheFilm1Click()) << prompter.texts().join('\n').toStdString();
    EXPECT_EQ(extracted("select count(*) from FILM"), QStringList{QStringLiteral("1")});
}

TEST_F(ExchangeTest, NoExtractionDatabaseOrExchangeFileIsWrittenInAFolderOthersCanChange)
{
    const auto refusal = [](const QString& command, const QString& target) {
        // The target folder appears twice in the message, and the text ends with
        // ChooseYourOwnFolder.
        return command + QString::fromUtf8(" est refusée : ses fichiers seraient écrits dans le dossier « ") + target +
               QString::fromUtf8(" », que d'autres utilisateurs peuvent modifier (le dossier « ") + target +
               QString::fromUtf8(" » : d'autres utilisateurs peuvent y écrire) : ils pourraient y mettre des fichiers "
                                 "à eux à la place de ceux de Kadrelio.\r\n") +
               ChooseYourOwnFolder;
    };
    const QString shared = folder.filePath(QStringLiteral("partage"));
    ASSERT_TRUE(QDir().mkpath(shared));
    // 0777 lets every user write in the folder, so choosing it for the extraction must be refused.
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0777), 0);
    prompter.answerFile(shared);
    exchange->CrationBaseVide1Click();
    settle();
    // value(1) is the message after the one at index 0, and an empty string when there is none.
    EXPECT_EQ(prompter.texts().value(1), refusal(QString::fromUtf8("La création de la base"), shared));
    EXPECT_TRUE(exchange->extractionDatabase().isEmpty());
    // The refusal comes before any file is written: the folder stays empty, hidden entries
    // included.
    EXPECT_TRUE(QDir(shared).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));

    // Made in a folder of the user's, which others can change before the exchange file is written.
    const QString extraction = createExtraction();
    // The extraction itself goes into the user's own Fiches folder, so it is accepted.
    ASSERT_FALSE(extraction.isEmpty());
    openFilm(7);
    ASSERT_TRUE(exchange->ExtactionFicheFilm1Click()) << prompter.texts().join('\n').toStdString();
    const QString fiches = QFileInfo(extraction).absolutePath();
    // The folder is made writable by everyone only after the copy, so the refusal is about writing
    // the exchange file.
    ASSERT_EQ(::chmod(QFile::encodeName(fiches).constData(), 0777), 0);
    prompter.clear();
    exchange->SauvegardeBaseExportation1Click();
    EXPECT_EQ(prompter.texts(), QStringList{refusal(QString::fromUtf8("La sauvegarde de l'extraction"), fiches)});
    // After the refusal, only the extraction database remains in the folder, with no exchange file
    // and no other file.
    EXPECT_EQ(QDir(fiches).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QFileInfo(extraction).fileName()});
    EXPECT_EQ(exchange->extractionDatabase(), extraction);
    // The extraction stays open with its one record, so the user can write it out elsewhere.
    EXPECT_EQ(exchange->exportedRecords(), 1);
}

TEST_F(ExchangeTest, AnExchangeFileIsImportedAndClosed)
{
    sql("insert into FILM (NUMFILM, TITRE) values (8, 'Quai des brumes')");
    // Film 8 credits the same actor as film 7, so the import must find that person again, not add
    // them twice.
    sql("insert into ACTEUR (NUMFILM, NUMGENS, NUMORDRE) values (8, 1, 1)");
    createExtraction();
    for (int n : {7, 8}) {
        openFilm(n);
        ASSERT_TRUE(exchange->ExtactionFicheFilm1Click()) << prompter.texts().join('\n').toStdString();
    }
    const QString extraction = exchange->extractionDatabase();
    exchange->SauvegardeBaseExportation1Click();
    const QString file = QFileInfo(extraction).absolutePath() + QStringLiteral("/ExtractKADREX21.FKB");
    ASSERT_TRUE(QFileInfo::exists(file));
    // The user's database path, compared with the connections during and after the import.
    const QString user = dataKadr->Database.params().database;
    const int filmsBefore = sql("select count(*) from FILM").toInt();

    prompter.clear();
    prompter.answerFile(file);
    exchange->N1OuvrirSauvegarde1Click();
    settle();
    // While an import is open, the exchange file is the working database and ExtractDB holds the
    // user's database, as the check on ExtractDB shows. The film list shows the 2 sent films.
    ASSERT_TRUE(exchange->importOpen()) << prompter.texts().join('\n').toStdString();
    EXPECT_EQ(dataKadr->ExtractDB.params().database, user);
    EXPECT_EQ(dataKadr->MListeFilm.rowCount(), 2);
    // While the import is open, saving the base and opening another exchange file are disabled,
    // and importing a film record is enabled.
    EXPECT_FALSE(mainForm->SaveBase->isEnabled());
    EXPECT_FALSE(mainForm->N1OuvrirSauvegarde1->isEnabled());
    EXPECT_TRUE(mainForm->N2FicheFilm1->isEnabled());

    // Both sent films arrive as new films of the user's database, their people found again.
    QList<int> sent;
    // The sent films' numbers come from the film list, in the import database's own numbering.
    const int numField = dataKadr->MListeFilm.fieldIndex(QStringLiteral("NUMFILM"));
    for (int r = 0; r < dataKadr->MListeFilm.rowCount(); ++r)
        sent << dataKadr->MListeFilm.value(r, numField).toInt();
    ASSERT_EQ(sent.size(), 2);
    for (int n : sent) {
        openFilm(n);
        ASSERT_TRUE(exchange->N2FicheFilm1Click()) << prompter.texts().join('\n').toStdString();
    }
    // Each import adds one film to the user's database; the shared actor is still present only
    // once.
    EXPECT_EQ(sql("select count(*) from FILM").toInt(), filmsBefore + 2);
    EXPECT_EQ(sql("select count(*) from GENS where ALIAS = 'Jean Gabin'").toInt(), 1);

    // A sent film imported already is not imported again.
    openFilm(sent.first());
    // A film imported already is refused, and the film count does not change.
    EXPECT_FALSE(exchange->N2FicheFilm1Click());
    EXPECT_EQ(prompter.texts(), QStringList{QString::fromUtf8("Cette fiche est déjà importée dans votre base.\r\n"
                                                              "Elle n'est pas importée une seconde fois.")});
    EXPECT_EQ(sql("select count(*) from FILM").toInt(), filmsBefore + 2);

    // Closing the import switches the working connection back to the user's database. The film
    // list then shows the two added films, saving is enabled again, and ExtractDB is disconnected.
    exchange->N3FermerlaBasedeSauvegarde1Click();
    settle();
    EXPECT_FALSE(exchange->importOpen());
    EXPECT_EQ(dataKadr->Database.params().database, user);
    EXPECT_EQ(dataKadr->MListeFilm.rowCount(), filmsBefore + 2);
    EXPECT_TRUE(mainForm->SaveBase->isEnabled());
    EXPECT_FALSE(dataKadr->ExtractDB.isConnected());
}

TEST_F(ExchangeTest, AnExchangeFileOfAnotherVersionIsRefused)
{
    std::vector<schema::RecordedUpdate> updates;
    {
        // The list of recorded schema updates comes from the default database; an older schema is
        // rebuilt from it.
        fb::Attachment db({defaultDatabase(), QStringLiteral("SYSDBA"), QString(), QString()});
        db.connect();
        fb::Transaction tr(db);
        updates = schema::recordedUpdates(db, tr);
        tr.commit();
    }
    // Drops updates from the end until the last one is 2.0.4. The result is the update list up to
    // and including that version, or an empty list if 2.0.4 is not there.
    while (!updates.empty() && updates.back().version != QLatin1String("2.0.4"))
        updates.pop_back();
    const QString older = folder.filePath(QStringLiteral("ancienne.fdb"));
    {
        fb::Attachment db;
        db.params() = {QString(), QStringLiteral("SYSDBA"), QString(), QString()};
        // Builds a database at the older path through the updates up to 2.0.4 only.
        schema::buildDatabaseLike(db, {older, QString()}, updates);
    }
    const QString file = folder.filePath(QStringLiteral("Fiches/ancienne.fkb"));
    QDir().mkpath(QFileInfo(file).path());
    // gbak -b writes the older database as a backup file in Fiches, the form in which exchange
    // files arrive.
    ASSERT_EQ(QProcess::execute(QStringLiteral("gbak"),
                                {QStringLiteral("-b"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), older, file}),
              0);
    const QString user = dataKadr->Database.params().database;
    prompter.answerFile(file);
    exchange->N1OuvrirSauvegarde1Click();
    settle();
    EXPECT_FALSE(exchange->importOpen());
    // The refusal names the file's version, 2.0.4.
    EXPECT_TRUE(prompter.texts().join('\n').contains(QStringLiteral("version 2.0.4")))
        << prompter.texts().join('\n').toStdString();
    EXPECT_EQ(dataKadr->Database.params().database, user);
    // After a refused import, the working database is still the user's and still connected.
    EXPECT_TRUE(dataKadr->Database.isConnected());
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("ExtractKADREX21.FDB"))));
}

// The import database becomes the working connection of the program's user, which would run its database
// triggers: a file that carries one (here one that never ends) is read without running it and refused.
TEST_F(ExchangeTest, AnExchangeFileWithADatabaseTriggerIsRefused)
{
    // The helper writes a backup of a database whose connect trigger never ends, into Fiches as an
    // exchange file.
    const QString file = folder.filePath(QStringLiteral("Fiches/boucle.fkb"));
    ASSERT_TRUE(testsupport::backUpAnEndlessConnectTrigger(folder.filePath(QStringLiteral("boucle.fdb")), file));
    const QString user = dataKadr->Database.params().database;
    prompter.answerFile(file);
    exchange->N1OuvrirSauvegarde1Click();
    settle();
    EXPECT_FALSE(exchange->importOpen());
    const QString texts = prompter.texts().join('\n');
    // The message begins with the refusal text, followed by schema::DatabaseTriggersText.
    EXPECT_TRUE(texts.contains(QStringLiteral("Ce fichier n'est pas un fichier d'extraction de Kadrelio :\r\n") +
                               schema::DatabaseTriggersText))
        << texts.toStdString();
    EXPECT_EQ(dataKadr->Database.params().database, user);
    EXPECT_TRUE(dataKadr->Database.isConnected());
    // No extraction database file is left in the test folder after the refusal.
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("ExtractKADREX21.FDB"))));
}

TEST_F(ExchangeTest, TheFileOfOneDatabaseIsImportedIntoAnother)
{
    createExtraction();
    openFilm(7);
    ASSERT_TRUE(exchange->ExtactionFicheFilm1Click()) << prompter.texts().join('\n').toStdString();
    const QString extraction = exchange->extractionDatabase();
    exchange->SauvegardeBaseExportation1Click();
    const QString file = QFileInfo(extraction).absolutePath() + QStringLiteral("/ExtractKADREX21.FKB");

    // The receiving database: another one, empty, opened as another installation would have it.
    const QString receiver = folder.filePath(QStringLiteral("autre/KADREX21.FDB"));
    // The receiving database is a fresh copy of the template, in a folder of its own.
    QDir().mkpath(QFileInfo(receiver).path());
    ASSERT_TRUE(QFile::copy(testsupport::templateDatabase(), receiver));
    prompter.clear();
    prompter.answerFile(receiver);
    // The folder answer queued above selects the receiver as the working database, and its film
    // list must then be empty.
    admin->LocalBaseClick();
    settle();
    ASSERT_EQ(dataKadr->Database.params().database, receiver) << prompter.texts().join('\n').toStdString();
    ASSERT_EQ(dataKadr->MListeFilm.rowCount(), 0);

    prompter.clear();
    prompter.answerFile(file);
    exchange->N1OuvrirSauvegarde1Click();
    settle();
    ASSERT_TRUE(exchange->importOpen()) << prompter.texts().join('\n').toStdString();
    const int numField = dataKadr->MListeFilm.fieldIndex(QStringLiteral("NUMFILM"));
    // The only sent film is the first row of the import's film list.
    openFilm(dataKadr->MListeFilm.value(0, numField).toInt());
    ASSERT_TRUE(exchange->N2FicheFilm1Click()) << prompter.texts().join('\n').toStdString();
    exchange->N3FermerlaBasedeSauvegarde1Click();
    settle();
    EXPECT_EQ(dataKadr->Database.params().database, receiver);
    EXPECT_EQ(dataKadr->MListeFilm.rowCount(), 1);
    fb::Attachment db({receiver, QStringLiteral("SYSDBA"), QString(), QString()});
    db.connect();
    fb::Transaction tr(db);
    fb::Statement st(db, tr);
    st.setSql(QStringLiteral("select F.TITRE, (select count(*) from ACTEUR A where A.NUMFILM = F.NUMFILM),"
                             " (select count(*) from XTRA_MVI X where X.NUMFILM = F.NUMFILM) from FILM F"));
    const fb::Dataset rows = st.open();
    ASSERT_EQ(rows.rowCount(), 1);
    EXPECT_EQ(rows.value(0, 0).toString(), QString::fromUtf8("Le Jour se lève"));
    EXPECT_EQ(rows.value(0, 1).toInt(), 1);
    // Both pictures of film 7, the poster and the photo, arrive as XTRA_MVI rows of the imported
    // film.
    EXPECT_EQ(rows.value(0, 2).toInt(), 2);
    // Every imported person counts the films that credit them, as a save counts them.
    st.setSql(QStringLiteral(
        "select G.ALIAS, G.NBJ, (select count(*) from (select A.NUMFILM from ACTEUR A where A.NUMGENS = G.NUMGENS"
        " union select R.NUMFILM from REALISATEUR R where R.NUMGENS = G.NUMGENS"
        " union select M.NUMFILM from MUSICIEN M where M.NUMGENS = G.NUMGENS"
        " union select S.NUMFILM from SCENARISTE S where S.NUMGENS = G.NUMGENS"
        " union select D.NUMFILM from DIALOGUISTE D where D.NUMGENS = G.NUMGENS"
        " union select P.NUMFILM from PRODUCTEUR P where P.NUMGENS = G.NUMGENS) J) from GENS G"));
    // UNION removes a film that credits a person in two roles, so column 2 counts distinct films.
    // Here each imported person must count 1, and NBJ must equal that count.
    const fb::Dataset people = st.open();
    ASSERT_GT(people.rowCount(), 0);
    for (int r = 0; r < people.rowCount(); ++r) {
        EXPECT_EQ(people.value(r, 2).toInt(), 1) << people.value(r, 0).toString().toStdString();
        EXPECT_EQ(people.value(r, 1).toInt(), people.value(r, 2).toInt())
            << people.value(r, 0).toString().toStdString();
    }
    tr.commit();
}

// The import and the restore through a Firebird server whose files local file calls cannot reach, as a server on
// another computer.
// A local server started by scripts/fbserver.sh stands in for it: "0.0.0.0" reaches it, and names no host of this
// computer; its folder for the import is made append-only, so that a local rename there fails as it would
// elsewhere.
class ExchangeServerTest : public testsupport::ProgramTest {
protected:
    testsupport::LocalServer local;
    // The server's state folder; the user's database and the program folder go under its db
    // folder.
    QString state;
    qint64 pid = 0;
    // Host and port in Firebird's host/port form, built in SetUp from the server's port.
    QString host;
    QString programFolder;
    QString userDatabase;
    // Records whether the append-only flag was set, so that TearDown clears it before the folder
    // is removed.
    bool appendOnly = false;
    TAdminCommands* admin = nullptr;
    TExchange* exchange = nullptr;

    QString onServer(const QString& path) const { return host + QLatin1Char(':') + path; }

    // Reads the folder's inode flags with FS_IOC_GETFLAGS, sets or clears FS_APPEND_FL, and writes
    // them back. It returns false if the open or either ioctl fails, and closes the descriptor on
    // every path after a successful open.
    static bool setAppendOnly(const QString& folder, bool on)
    {
        const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL;
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return ok;
    }

    void SetUp() override
    {
        // Starting the server as user firebird and changing owners need root; other users skip the
        // whole fixture.
        if (geteuid() != 0)
            GTEST_SKIP() << "starting a server as user firebird needs root";
        ProgramTest::SetUp();
        const QString failure = local.start();
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        state = local.state();
        pid = local.pid();
        const quint16 port = local.port();
        host = QStringLiteral("0.0.0.0/%1").arg(port);

        // The server's folder holds the user's database and stands for the program folder there.
        const QString db = state + QStringLiteral("/db");
        // Both folders are owned by root with group firebird, mode 02770. The setgid bit gives new
        // files there the firebird group, so the server can write them.
        programFolder = db + QStringLiteral("/programme");
        ASSERT_TRUE(QDir().mkpath(programFolder + QStringLiteral("/Fiches")));
        for (const QString& f : {programFolder, programFolder + QStringLiteral("/Fiches")}) {
            ASSERT_EQ(::chown(QFile::encodeName(f).constData(), 0, firebirdGroup()), 0);
            ::chmod(QFile::encodeName(f).constData(), 02770);
        }
        // The program folder is set to the server-side folder, so the exchange file and the import
        // database are placed where the server can reach them.
        kad::setProgramFolder(programFolder);
        userDatabase = db + QStringLiteral("/KADREX21.FDB");
        ASSERT_TRUE(QFile::copy(testsupport::templateDatabase(), userDatabase));
        // The user's database copy gets group firebird and mode 0660, so that the server can open
        // it for reading and writing.
        ASSERT_EQ(::chown(QFile::encodeName(userDatabase).constData(), 0, firebirdGroup()), 0);
        ::chmod(QFile::encodeName(userDatabase).constData(), 0660);

        // The settings and the stored passwords make the program connect to the user's database
        // through the server, as host:path, for both SYSDBA and KADREX21.
        TSettingsFile::instance().writeString(QStringLiteral("MainForm\\HostName"), host);
        TSettingsFile::instance().writeString(QStringLiteral("MainForm\\DataBaseName"), userDatabase);
        passwords.set(QStringLiteral("SYSDBA@") + host, testsupport::AdminPassword);
        passwords.set(QStringLiteral("KADREX21@") + host, testsupport::AppPassword);
        startProgram();
        ASSERT_TRUE(dataKadr->Database.isConnected()) << prompter.texts().join('\n').toStdString();
        // The working connection must carry the host prefix; a plain local path would mean the
        // server was bypassed.
        ASSERT_EQ(dataKadr->Database.params().database, onServer(userDatabase));
        TFilmForm::registerOpeners(*mainForm);
        admin = registerAdminCommands(*mainForm);
        exchange = registerExchange(*mainForm, *admin);
        mainForm->resize(1400, 1000);
        mainForm->show();
        settle();
        prompter.clear();
    }
    void TearDown() override
    {
        // Every record window is marked as saved and closable before the main form is destroyed.
        if (mainForm)
            for (TChildForm* child : mainForm->childForms())
                if (auto* record = qobject_cast<TRecordForm*>(child))
                    record->Dirty = false, record->ClosingAllowed = true;
        mainForm.reset();
        dataKadr.reset();
        settle();
        // The flag is cleared before the server stops and the test folder is removed, and only if
        // SetUp of the test set it.
        if (appendOnly)
            setAppendOnly(programFolder, false);
        local.stop();
        // Cleared so that the next test does not inherit this test's server host.
        kad::ServerHost.clear();
        ProgramTest::TearDown();
    }
    static gid_t firebirdGroup()
    {
        // Falls back to group 0 when no firebird group exists.
        const group* g = ::getgrnam("firebird");
        return g ? g->gr_gid : 0;
    }
    // One statement on the user's database through the server, as SYSDBA: the first column of its first row.
    QVariant onUserDatabase(const char* text)
    {
        // Goes through the server with the SYSDBA password, like the program does, and returns an
        // empty QVariant when no row comes back.
        fb::Attachment db({onServer(userDatabase), QStringLiteral("SYSDBA"), testsupport::AdminPassword, QString()});
        db.connect();
        fb::Transaction tr(db);
        fb::Statement st(db, tr);
        st.setSql(QString::fromUtf8(text));
        const fb::Dataset rows = st.open();
        tr.commit();
        return rows.isEmpty() ? QVariant() : rows.value(0, 0);
    }
};

TEST_F(ExchangeServerTest, AnExchangeFileIsImportedThroughAServerElsewhere)
{
    // An exchange file of one film, as another installation sends it.
    const QString sent = folder.filePath(QStringLiteral("envoi.fdb"));
    // The sent database is a template copy readable only by its owner; it is filled locally and
    // backed up without a host.
    ASSERT_TRUE(QFile::copy(testsupport::templateDatabase(), sent));
    QFile(sent).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    testsupport::runSql(sent,
                        QStringLiteral("insert into FILM (NUMFILM, TITRE, ANN_E) values (7, 'Le Corbeau', 1943)"));
    testsupport::runSql(sent, QStringLiteral("insert into GENS (NUMGENS, ALIAS) values (1, 'Pierre Fresnay')"));
    testsupport::runSql(sent, QStringLiteral("insert into ACTEUR (NUMFILM, NUMGENS, NUMORDRE) values (7, 1, 1)"));
    const QString file = programFolder + QStringLiteral("/Fiches/ExtractKADREX21.FKB");
    // The backup is written into the server-side Fiches folder, then made readable by all so the
    // server can read it.
    fb::Service({QString(), QStringLiteral("SYSDBA"), QString()}).backup(sent, file);
    ::chmod(QFile::encodeName(file).constData(), 0644);

    // On file systems without the flag, the test still runs, but local renames are not refused.
    appendOnly = setAppendOnly(programFolder, true);
    if (!appendOnly)
        std::cout << "this file system keeps no append-only flag: local renames are not refused\n";
    prompter.answerFile(file);
    exchange->N1OuvrirSauvegarde1Click();
    settle();
    ASSERT_TRUE(exchange->importOpen()) << prompter.texts().join('\n').toStdString();
    // The restored import database sits in the server-side program folder and is reached as
    // host:path, while ExtractDB keeps the user's database.
    EXPECT_EQ(dataKadr->Database.params().database, onServer(programFolder + QStringLiteral("/ExtractKADREX21.FDB")));
    EXPECT_EQ(dataKadr->ExtractDB.params().database, onServer(userDatabase));
    ASSERT_EQ(dataKadr->MListeFilm.rowCount(), 1);

    const int numField = dataKadr->MListeFilm.fieldIndex(QStringLiteral("NUMFILM"));
    TFilmForm* form = TFilmForm::OpenFilmWindow(dataKadr->MListeFilm.value(0, numField).toInt(), mainForm.get());
    settle();
    form->ensureAllPages();
    mainForm->MdiArea->setActiveSubWindow(form->subWindow());
    settle();
    prompter.clear();
    // The imported film must reach the user's database through the server, which the counts after
    // closing check.
    ASSERT_TRUE(exchange->N2FicheFilm1Click()) << prompter.texts().join('\n').toStdString();
    exchange->N3FermerlaBasedeSauvegarde1Click();
    settle();
    EXPECT_FALSE(exchange->importOpen());
    EXPECT_EQ(dataKadr->Database.params().database, onServer(userDatabase));
    EXPECT_EQ(onUserDatabase("select count(*) from FILM where TITRE = 'Le Corbeau' and ANN_E = 1943").toInt(), 1);
    EXPECT_EQ(onUserDatabase("select count(*) from ACTEUR").toInt(), 1);
}

TEST_F(ExchangeServerTest, ABackupIsRestoredThroughAServerElsewhere)
{
    const QString saved = folder.filePath(QStringLiteral("sauvegarde.fdb"));
    ASSERT_TRUE(QFile::copy(testsupport::templateDatabase(), saved));
    QFile(saved).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    testsupport::runSql(saved, QStringLiteral("insert into FILM (NUMFILM, TITRE) values (7, 'Le Corbeau')"));
    const QString backup = state + QStringLiteral("/db/sauvegarde.fkb");
    fb::Service({QString(), QStringLiteral("SYSDBA"), QString()}).backup(saved, backup);
    ::chmod(QFile::encodeName(backup).constData(), 0644);

    // Three answers in order: yes, the backup file, yes.
    prompter.answerYes().answerFile(backup).answerYes();
    admin->RestorBaseClick();
    settle();
    // After the restore, the working connection is back on the user's database through the server,
    // and that database holds the restored film.
    EXPECT_TRUE(dataKadr->Database.isConnected()) << prompter.texts().join('\n').toStdString();
    EXPECT_EQ(dataKadr->Database.params().database, onServer(userDatabase));
    EXPECT_EQ(onUserDatabase("select count(*) from FILM where TITRE = 'Le Corbeau'").toInt(), 1);
    // The copy that proved the backup good is dropped on the server.
    EXPECT_FALSE(QFileInfo::exists(state + QStringLiteral("/db/ZunyclZBEADZ52.WFZ")));
}

} // namespace
