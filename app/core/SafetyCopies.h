#pragma once

#include <QString>

#include <vector>

// The copies of the database that an update script and a restore keep beside it while they work, and remove when
// they are done: one found at a start was left by a run stopped halfway (program killed, power cut).
struct SafetyCopy {
    enum class Kind {
        BeforeScript,  // the database as it was before an update script
        BeforeRestore, // the database as it was before a restore put another in its place
    };
    Kind kind;
    QString path;
};

inline const QString BeforeScriptSuffix = QStringLiteral(".avant-script");
inline const QString BeforeRestoreSuffix = QStringLiteral(".avant-restauration");

// The safety copies beside the local database file `database`: regular files only, a link is no copy of ours.
std::vector<SafetyCopy> safetyCopiesOf(const QString& database);

// Tells the user of each safety copy beside `database` and offers to put it back in its place; the current file
// is then kept under another name. Keeping both files is the default, and nothing is deleted without a yes.
// Run while the program has the database not attached; a database another program has open is left alone.
void offerSafetyCopies(const QString& database);
