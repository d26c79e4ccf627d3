#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace fb {
class Attachment;
}

// What the SQL editor knows of a database: its objects read from the system tables, their DDL, and the
// completion and parameter hints drawn from them. No widgets.
namespace sqlmeta {

struct Field {
    QString name;
    QString type; // as DDL writes it
    bool notNull = false;
    bool primary = false;
    bool foreign = false;
    QString refTable, refField; // the first reference of a foreign-key field
};

// A table's key or index: its name and its DDL clause ("CONSTRAINT PK_X PRIMARY KEY (N)", "CREATE INDEX ...;").
struct Member {
    QString name;
    QString text;
};

struct Object {
    QString name;
    QString source;           // view, procedure and trigger bodies; a domain's type; an exception's message
    QList<Field> fields;      // table and view fields; a procedure's outputs
    QList<Field> inputs;      // a procedure's inputs; an external function's arguments (type only)
    QString relation;         // a trigger's table
    QList<Member> primaryKey; // a table's constraints
    QList<Member> foreignKeys;
    QList<Member> uniques;
    QList<Member> indexes; // those of its own, not behind a constraint
};

enum class Kind { Table, View, Procedure, Trigger, Generator, Domain, Exception, Function, Role };

struct Database {
    QList<Object> tables, views, procedures, triggers, generators, domains, exceptions, functions, roles;

    const QList<Object>& of(Kind kind) const;
    const Object* find(const QList<Object>& objects, const QString& name) const;
};

// Kinds in the order the tree shows them, with their captions ("Tables", ...).
QList<Kind> treeKinds();
QString kindName(Kind kind);

// Reads every user object in a read-only transaction of its own.
Database load(fb::Attachment& db);

// The DDL text of an object of a kind.
QString ddl(const Database& meta, Kind kind, const Object& object);

// The lists of an object's child objects as the tree shows them under it, each under a group captioned with the
// kind's name and "s": a table's fields, primary key, foreign keys, unique keys, indexes and triggers; a view's
// fields; a procedure's inputs and outputs. Empty lists are left out.
struct TreeNode {
    QString caption;
    QString ddl;
    const Field* field = nullptr; // for a field
};
struct TreeGroup {
    QString caption;
    QList<TreeNode> nodes;
};
QList<TreeGroup> childGroups(const Database& meta, Kind kind, const Object& object);

// Completion after "qualifier.": the fields of the table, procedure or view the qualifier names, or that the
// statement's alias stands for. Empty when the text before the caret has no qualifier or it names nothing.
struct Proposal {
    QStringList inserts; // the names inserted
    QStringList lines;   // the lines shown for them
};
std::optional<QString> qualifierBefore(const QString& text, int offset);
std::optional<Proposal> fieldProposal(const Database& meta, const QString& text, int offset);

// The parameter hint of the call around the caret: hint lines, each in the popup's quoted form, and the
// index of the argument the caret is in.
struct Hint {
    QStringList lines;
    int argument = 0;
};
std::optional<Hint> parameterHint(const Database& meta, const QString& text, int offset);
// A hint line's items as shown ("<generator>," "<step>").
QStringList hintItems(const QString& line);

// The keywords and character sets offered by the general completion.
const QStringList& keywords();
const QStringList& charsets();

} // namespace sqlmeta
