/*
 * Reads the user-defined schema of a connected database from its RDB$ system tables into a
 * Database of per-kind Object lists, then serves the SQL editor from that snapshot. load runs
 * first, in one read-only transaction; ddl turns any loaded object back into CREATE text, and
 * childGroups splits a table, view or procedure into the groups of its tree branch.
 * qualifierBefore, fieldProposal and parameterHint read the editor text left of the caret to offer
 * a qualifier's fields or a call's parameters, looking names up in the loaded Database, the
 * built-in call table, keywords and charsets. Tree nodes keep addresses of Fields inside the
 * Database, so it must not change or go while they are in use.
 */
#include "app/admin/SqlMetadata.h"

#include "common/fb/Attachment.h"
#include "common/fb/Dataset.h"
#include "common/fb/Statement.h"
#include "common/fb/Transaction.h"

#include <QHash>

namespace sqlmeta {

namespace {

// A type as DDL writes it, from the RDB$FIELDS columns.
QString typeText(int type, int subType, int length, int scale, int precision, int charLength)
{
    // A negative scale on the codes this switch maps to SMALLINT, INTEGER and BIGINT means a
    // scaled number, so it is checked before the switch and such a column never shows as a plain
    // integer. Precision 0 falls back to 18: type 8, scale -2, precision 9 gives NUMERIC(9, 2);
    // with precision 0 it gives NUMERIC(18, 2).
    if (scale < 0 && (type == 7 || type == 8 || type == 16))
        return QStringLiteral("NUMERIC(%1, %2)").arg(precision > 0 ? precision : 18).arg(-scale);
    switch (type) {
    case 7:
        return QStringLiteral("SMALLINT");
    case 8:
        return QStringLiteral("INTEGER");
    case 16:
        return QStringLiteral("BIGINT");
    case 10:
        return QStringLiteral("FLOAT");
    case 27:
        return QStringLiteral("DOUBLE PRECISION");
    case 12:
        return QStringLiteral("DATE");
    case 13:
        return QStringLiteral("TIME");
    case 35:
        return QStringLiteral("TIMESTAMP");
    case 14:
        // The character count is preferred; when the catalog leaves it at 0, the length column is
        // used instead. The same rule holds for VARCHAR and CSTRING below.
        return QStringLiteral("CHAR(%1)").arg(charLength > 0 ? charLength : length);
    case 37:
        return QStringLiteral("VARCHAR(%1)").arg(charLength > 0 ? charLength : length);
    case 40:
        return QStringLiteral("CSTRING(%1)").arg(charLength > 0 ? charLength : length);
    case 261:
        return QStringLiteral("BLOB SUB_TYPE %1").arg(subType);
    case 23:
        return QStringLiteral("BOOLEAN");
    default:
        // Codes outside the switch are shown by number rather than rejected, so load never fails
        // on an unfamiliar type.
        return QStringLiteral("TYPE %1").arg(type);
    }
}

// The six type columns starting at `first`.
QString typeAt(const fb::Dataset& rows, int r, int first)
{
    // Column order must match TypeColumns: type, sub type, length, scale, precision, character
    // length. Every query using typeAt puts typeColumns at `first`, which is 5, 3, 1 or 5 in load.
    return typeText(rows.value(r, first).toInt(), rows.value(r, first + 1).toInt(), rows.value(r, first + 2).toInt(),
                    rows.value(r, first + 3).toInt(), rows.value(r, first + 4).toInt(),
                    rows.value(r, first + 5).toInt());
}

// %1 is the alias of the RDB$FIELDS row (or of the function argument). Every column but the type
// itself is coalesced to 0, so typeText sees 0 rather than null where the catalog leaves a value
// empty.
const char* const TypeColumns =
    "%1.RDB$FIELD_TYPE, coalesce(%1.RDB$FIELD_SUB_TYPE, 0), coalesce(%1.RDB$FIELD_LENGTH, 0),"
    " coalesce(%1.RDB$FIELD_SCALE, 0), coalesce(%1.RDB$FIELD_PRECISION, 0),"
    " coalesce(%1.RDB$CHARACTER_LENGTH, 0)";

QString typeColumns(const char* alias)
{
    return QString::fromLatin1(TypeColumns).arg(QLatin1String(alias));
}

// Exact, case-sensitive match, unlike Database::find, and the first match wins. The pointer stays
// valid only until the list grows, so load uses it before appending anything to that list.
Object* findIn(QList<Object>& objects, const QString& name)
{
    for (Object& o : objects)
        if (o.name == name)
            return &o;
    return nullptr;
}

QString quoted(QString text)
{
    // Embedded quotes are doubled so the text is a valid string literal: It's becomes 'It''s'.
    return QLatin1Char('\'') + text.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

QString triggerType(int type)
{
    const char* const simple[] = {"BEFORE INSERT", "AFTER INSERT",  "BEFORE UPDATE",
                                  "AFTER UPDATE",  "BEFORE DELETE", "AFTER DELETE"};
    // Codes 1 to 6 index the table directly: 3 gives "BEFORE UPDATE".
    if (type >= 1 && type <= 6)
        return QString::fromLatin1(simple[type - 1]);
    // Several events in one trigger: two bits per event after the phase bit.
    const char* const events[] = {"", "INSERT", "UPDATE", "DELETE"};
    QStringList names;
    // Codes above 6 pack several events. Adding 1 and shifting off the phase bit leaves two bits
    // per event, read lowest first. Type 17: (17 + 1) >> 1 = 9; 9 & 3 = 1 is INSERT; 9 >> 2 = 2
    // and 2 & 3 = 2 is UPDATE; then 0 ends the loop. (17 + 1) & 1 = 0 picks BEFORE, giving "BEFORE
    // INSERT OR UPDATE".
    for (int slot = (type + 1) >> 1; slot; slot >>= 2)
        if (slot & 3)
            names << QString::fromLatin1(events[slot & 3]);
    return QString::fromLatin1((type + 1) & 1 ? "AFTER " : "BEFORE ") + names.join(QStringLiteral(" OR "));
}

Object named(const QString& name, const QString& source = {})
{
    Object o;
    o.name = name;
    o.source = source;
    return o;
}

Field field(const QString& name, const QString& type, bool notNull = false)
{
    Field f;
    f.name = name;
    f.type = type;
    f.notNull = notNull;
    return f;
}

// "$" counts as part of a word, so a system name such as RDB$FIELDS reads as one word for
// qualifiers and aliases.
bool isWordChar(QChar c)
{
    return c == u'$' || c == u'_' || c.isLetterOrNumber();
}

} // namespace

// Role, like any value the switch does not name, falls through to the roles list.
const QList<Object>& Database::of(Kind kind) const
{
    switch (kind) {
    case Kind::Table:
        return tables;
    case Kind::View:
        return views;
    case Kind::Procedure:
        return procedures;
    case Kind::Trigger:
        return triggers;
    case Kind::Generator:
        return generators;
    case Kind::Domain:
        return domains;
    case Kind::Exception:
        return exceptions;
    case Kind::Function:
        return functions;
    case Kind::Role:
        break;
    }
    return roles;
}

// Case-insensitive, so text typed in the editor in any case finds the catalog's names. The first
// match is returned, and nullptr when there is none.
const Object* Database::find(const QList<Object>& objects, const QString& name) const
{
    for (const Object& o : objects)
        if (o.name.compare(name, Qt::CaseInsensitive) == 0)
            return &o;
    return nullptr;
}

// The order in which the editor's tree shows its groups of objects.
QList<Kind> treeKinds()
{
    return {Kind::Domain,    Kind::Table,    Kind::View, Kind::Procedure, Kind::Generator,
            Kind::Exception, Kind::Function, Kind::Role, Kind::Trigger};
}

// External functions are captioned "UDF"; Role and any unnamed value give "Role".
QString kindName(Kind kind)
{
    switch (kind) {
    case Kind::Table:
        return QStringLiteral("Table");
    case Kind::View:
        return QStringLiteral("View");
    case Kind::Procedure:
        return QStringLiteral("Procedure");
    case Kind::Trigger:
        return QStringLiteral("Trigger");
    case Kind::Generator:
        return QStringLiteral("Generator");
    case Kind::Domain:
        return QStringLiteral("Domain");
    case Kind::Exception:
        return QStringLiteral("Exception");
    case Kind::Function:
        return QStringLiteral("UDF");
    case Kind::Role:
        break;
    }
    return QStringLiteral("Role");
}

// One statement is reused for every query through `rows`. Each Dataset assigned to r replaces the
// previous one, so each block reads its rows before the next query runs.
Database load(fb::Attachment& db)
{
    Database meta;
    fb::Transaction tr(db, fb::Transaction::Access::ReadOnly);
    fb::Statement st(db, tr);
    auto rows = [&st](const QString& sql) {
        st.setSql(sql);
        return st.open();
    };

    // One row per field, ordered by relation name and then field position. Every field of a
    // relation is therefore adjacent, which is what the "new object when the name changes" test
    // relies on.
    fb::Dataset r =
        rows(QStringLiteral("select trim(R.RDB$RELATION_NAME), R.RDB$VIEW_BLR is not null, R.RDB$VIEW_SOURCE,"
                            " trim(F.RDB$FIELD_NAME), F.RDB$NULL_FLAG, ") +
             typeColumns("D") +
             QStringLiteral(" from RDB$RELATIONS R"
                            " join RDB$RELATION_FIELDS F on F.RDB$RELATION_NAME = R.RDB$RELATION_NAME"
                            " join RDB$FIELDS D on D.RDB$FIELD_NAME = F.RDB$FIELD_SOURCE"
                            " where coalesce(R.RDB$SYSTEM_FLAG, 0) = 0 order by 1, F.RDB$FIELD_POSITION"));
    for (int i = 0; i < r.rowCount(); ++i) {
        const QString name = r.value(i, 0).toString();
        // A relation with view BLR is a view. Tables and views go to separate lists, and each row
        // compares only against the last object of its own list.
        QList<Object>& list = r.value(i, 1).toBool() ? meta.views : meta.tables;
        if (list.isEmpty() || list.last().name != name) {
            list.append(named(name));
            list.last().source = r.value(i, 2).toString().trimmed();
        }
        // The field's type columns start at column 5, and it is marked NOT NULL only when the null
        // flag is exactly 1.
        list.last().fields.append(field(r.value(i, 3).toString(), typeAt(r, i, 5), r.value(i, 4).toInt() == 1));
    }

    // Keys: the constraint, its fields in order, and the referenced field of a foreign key.
    r = rows(QStringLiteral(
        "select trim(C.RDB$RELATION_NAME), trim(C.RDB$CONSTRAINT_NAME), trim(C.RDB$CONSTRAINT_TYPE),"
        " trim(S.RDB$FIELD_NAME), trim(U.RDB$RELATION_NAME), trim(US.RDB$FIELD_NAME)"
        " from RDB$RELATION_CONSTRAINTS C join RDB$INDEX_SEGMENTS S on S.RDB$INDEX_NAME = C.RDB$INDEX_NAME"
        " left join RDB$REF_CONSTRAINTS K on K.RDB$CONSTRAINT_NAME = C.RDB$CONSTRAINT_NAME"
        " left join RDB$RELATION_CONSTRAINTS U on U.RDB$CONSTRAINT_NAME = K.RDB$CONST_NAME_UQ"
        " left join RDB$INDEX_SEGMENTS US on US.RDB$INDEX_NAME = U.RDB$INDEX_NAME"
        " and US.RDB$FIELD_POSITION = S.RDB$FIELD_POSITION"
        " where C.RDB$CONSTRAINT_TYPE in ('PRIMARY KEY', 'FOREIGN KEY', 'UNIQUE')"
        " order by 1, 2, S.RDB$FIELD_POSITION"));
    // Collects the segments of one constraint so its CONSTRAINT line can be written once all its
    // fields are known.
    struct Key {
        QString table, name, type, refTable;
        QStringList fields, refFields;
    };
    QList<Key> keys;
    for (int i = 0; i < r.rowCount(); ++i) {
        // A new key starts when the table or constraint name changes. The order by table,
        // constraint and segment position keeps each key's rows together and its fields in order.
        if (keys.isEmpty() || keys.last().table != r.value(i, 0).toString() ||
            keys.last().name != r.value(i, 1).toString())
            keys.append(Key{r.value(i, 0).toString(),
                            r.value(i, 1).toString(),
                            r.value(i, 2).toString(),
                            r.value(i, 4).toString(),
                            {},
                            {}});
        keys.last().fields << r.value(i, 3).toString();
        // For a primary or unique key the left joins give null here, so refFields holds empty
        // texts that are only used for foreign keys.
        keys.last().refFields << r.value(i, 5).toString();
        // Fields of views, or of relations not loaded as tables, are not flagged; the key itself
        // is still collected and then skipped in the second pass.
        Object* table = findIn(meta.tables, r.value(i, 0).toString());
        if (!table)
            continue;
        for (Field& f : table->fields) {
            if (f.name != r.value(i, 3).toString())
                continue;
            if (keys.last().type == QLatin1String("PRIMARY KEY"))
                f.primary = true;
            else if (keys.last().type == QLatin1String("FOREIGN KEY") && !f.foreign) {
                f.foreign = true;
                f.refTable = r.value(i, 4).toString();
                f.refField = r.value(i, 5).toString();
            }
        }
    }
    // Second pass, once every key has all its fields: for example "CONSTRAINT PK_FILM PRIMARY KEY
    // (ID)", or for a foreign key the same line plus " REFERENCES FILM (ID)".
    for (const Key& key : keys) {
        Object* table = findIn(meta.tables, key.table);
        if (!table)
            continue;
        QString line =
            QStringLiteral("CONSTRAINT %1 %2 (%3)").arg(key.name, key.type, key.fields.join(QStringLiteral(", ")));
        if (key.type == QLatin1String("FOREIGN KEY"))
            line += QStringLiteral(" REFERENCES %1 (%2)").arg(key.refTable, key.refFields.join(QStringLiteral(", ")));
        // Any type other than primary or foreign key lands in uniques; the query only admits
        // UNIQUE besides those two.
        QList<Member>& list = key.type == QLatin1String("PRIMARY KEY")   ? table->primaryKey
                              : key.type == QLatin1String("FOREIGN KEY") ? table->foreignKeys
                                                                         : table->uniques;
        list.append(Member{key.name, line});
    }

    // Indexes of their own (not those behind a constraint).
    r = rows(QStringLiteral("select trim(I.RDB$RELATION_NAME), trim(I.RDB$INDEX_NAME), coalesce(I.RDB$UNIQUE_FLAG, 0),"
                            " coalesce(I.RDB$INDEX_TYPE, 0), trim(S.RDB$FIELD_NAME)"
                            " from RDB$INDICES I join RDB$INDEX_SEGMENTS S on S.RDB$INDEX_NAME = I.RDB$INDEX_NAME"
                            " where coalesce(I.RDB$SYSTEM_FLAG, 0) = 0 and not exists (select 1 from"
                            " RDB$RELATION_CONSTRAINTS C where C.RDB$INDEX_NAME = I.RDB$INDEX_NAME)"
                            " order by 1, 2, S.RDB$FIELD_POSITION"));
    // Segments gather under lastIndex until the index name changes. closeIndex(i) then writes the
    // index, taking table, unique flag and direction from row i, which is the last row of that
    // index. For rows IDX_A(F1), IDX_A(F2), IDX_B(G1), reaching row 2 calls closeIndex(1), which
    // yields "CREATE INDEX IDX_A ON T (F1, F2);".
    QString lastIndex;
    QStringList indexFields;
    auto closeIndex = [&](int i) {
        if (lastIndex.isEmpty())
            return;
        if (Object* table = findIn(meta.tables, r.value(i, 0).toString()))
            table->indexes.append(
                Member{lastIndex, QStringLiteral("CREATE %1%2INDEX %3 ON %4 (%5);")
                                      .arg(r.value(i, 2).toInt() ? QStringLiteral("UNIQUE ") : QString(),
                                           r.value(i, 3).toInt() ? QStringLiteral("DESCENDING ") : QString(), lastIndex,
                                           r.value(i, 0).toString(), indexFields.join(QStringLiteral(", ")))});
    };
    for (int i = 0; i < r.rowCount(); ++i) {
        if (r.value(i, 1).toString() != lastIndex) {
            if (i > 0)
                closeIndex(i - 1);
            lastIndex = r.value(i, 1).toString();
            indexFields.clear();
        }
        indexFields << r.value(i, 4).toString();
    }
    // The last index has no following name change, so it is written here. With no rows nothing is
    // written.
    if (r.rowCount() > 0)
        closeIndex(r.rowCount() - 1);

    r = rows(QStringLiteral("select trim(RDB$PROCEDURE_NAME), RDB$PROCEDURE_SOURCE from RDB$PROCEDURES"
                            " where coalesce(RDB$SYSTEM_FLAG, 0) = 0 order by 1"));
    for (int i = 0; i < r.rowCount(); ++i)
        meta.procedures.append(named(r.value(i, 0).toString(), r.value(i, 1).toString().trimmed()));
    // Parameters are ordered by procedure, then parameter type, then number. Type 0 goes to inputs
    // and any other value to fields, which ddl and the tree treat as the outputs.
    r = rows(
        QStringLiteral("select trim(P.RDB$PROCEDURE_NAME), trim(P.RDB$PARAMETER_NAME), P.RDB$PARAMETER_TYPE, ") +
        typeColumns("D") +
        QStringLiteral(" from RDB$PROCEDURE_PARAMETERS P join RDB$FIELDS D on D.RDB$FIELD_NAME = P.RDB$FIELD_SOURCE"
                       " where coalesce(P.RDB$SYSTEM_FLAG, 0) = 0 order by 1, 3, P.RDB$PARAMETER_NUMBER"));
    for (int i = 0; i < r.rowCount(); ++i)
        if (Object* proc = findIn(meta.procedures, r.value(i, 0).toString()))
            (r.value(i, 2).toInt() == 0 ? proc->inputs : proc->fields)
                .append(field(r.value(i, 1).toString(), typeAt(r, i, 3)));

    r = rows(QStringLiteral("select trim(RDB$TRIGGER_NAME), trim(RDB$RELATION_NAME), RDB$TRIGGER_TYPE,"
                            " coalesce(RDB$TRIGGER_SEQUENCE, 0), coalesce(RDB$TRIGGER_INACTIVE, 0), RDB$TRIGGER_SOURCE"
                            " from RDB$TRIGGERS where coalesce(RDB$SYSTEM_FLAG, 0) = 0 order by 1"));
    for (int i = 0; i < r.rowCount(); ++i) {
        Object trigger = named(r.value(i, 0).toString());
        trigger.relation = r.value(i, 1).toString();
        QString source = r.value(i, 5).toString().trimmed();
        // The stored body may lack the leading AS, so it is added. Every trigger source then reads
        // like "ACTIVE BEFORE INSERT POSITION 0\nAS\n...", which ddl prefixes with CREATE TRIGGER.
        if (!source.startsWith(QLatin1String("AS"), Qt::CaseInsensitive))
            source.prepend(QStringLiteral("AS\n"));
        trigger.source = QStringLiteral("%1%2 POSITION %3\n%4")
                             .arg(r.value(i, 4).toInt() ? QStringLiteral("INACTIVE ") : QStringLiteral("ACTIVE "),
                                  triggerType(r.value(i, 2).toInt()), QString::number(r.value(i, 3).toInt()), source);
        meta.triggers.append(trigger);
    }

    r = rows(QStringLiteral("select trim(RDB$GENERATOR_NAME) from RDB$GENERATORS"
                            " where coalesce(RDB$SYSTEM_FLAG, 0) = 0 order by 1"));
    for (int i = 0; i < r.rowCount(); ++i)
        meta.generators.append(named(r.value(i, 0).toString()));

    // Domains whose names start with RDB$ are left out along with system ones. A domain's source
    // holds its type text, for CREATE DOMAIN.
    r = rows(QStringLiteral("select trim(D.RDB$FIELD_NAME), ") + typeColumns("D") +
             QStringLiteral(" from RDB$FIELDS D where D.RDB$FIELD_NAME not starting 'RDB$'"
                            " and coalesce(D.RDB$SYSTEM_FLAG, 0) = 0 order by 1"));
    for (int i = 0; i < r.rowCount(); ++i)
        meta.domains.append(named(r.value(i, 0).toString(), typeAt(r, i, 1)));

    // An exception's source holds its message, which ddl quotes.
    r = rows(QStringLiteral("select trim(RDB$EXCEPTION_NAME), RDB$MESSAGE from RDB$EXCEPTIONS"
                            " where coalesce(RDB$SYSTEM_FLAG, 0) = 0 order by 1"));
    for (int i = 0; i < r.rowCount(); ++i)
        meta.exceptions.append(named(r.value(i, 0).toString(), r.value(i, 1).toString()));

    // External functions: an argument at the return position is what the call gives back, not a parameter.
    r = rows(QStringLiteral("select trim(F.RDB$FUNCTION_NAME), coalesce(F.RDB$RETURN_ARGUMENT, 0),"
                            " trim(F.RDB$MODULE_NAME), trim(F.RDB$ENTRYPOINT), A.RDB$ARGUMENT_POSITION, ") +
             typeColumns("A") +
             QStringLiteral(" from RDB$FUNCTIONS F join RDB$FUNCTION_ARGUMENTS A"
                            " on A.RDB$FUNCTION_NAME = F.RDB$FUNCTION_NAME"
                            " where coalesce(F.RDB$SYSTEM_FLAG, 0) = 0 and F.RDB$MODULE_NAME is not null"
                            " order by 1, A.RDB$ARGUMENT_POSITION"));
    // One row per argument, ordered by function and position. A function's relation holds its
    // module name and its source holds its entry point, and each argument is named by its position
    // number.
    for (int i = 0; i < r.rowCount(); ++i) {
        const QString name = r.value(i, 0).toString();
        if (meta.functions.isEmpty() || meta.functions.last().name != name) {
            meta.functions.append(named(name));
            meta.functions.last().relation = r.value(i, 2).toString();
            meta.functions.last().source = r.value(i, 3).toString();
        }
        Field arg = field(QString::number(r.value(i, 4).toInt()), typeAt(r, i, 5));
        // The argument at the return position goes to fields and the rest to inputs. With a return
        // position of 0 and arguments 0, 1 and 2, argument 0 is what the call gives back and 1 and
        // 2 are parameters.
        if (r.value(i, 4).toInt() == r.value(i, 1).toInt())
            meta.functions.last().fields.append(arg);
        else
            meta.functions.last().inputs.append(arg);
    }

    r = rows(
        QStringLiteral("select trim(RDB$ROLE_NAME) from RDB$ROLES where coalesce(RDB$SYSTEM_FLAG, 0) = 0 order by 1"));
    for (int i = 0; i < r.rowCount(); ++i)
        meta.roles.append(named(r.value(i, 0).toString()));
    // Ends the read-only transaction before the snapshot is handed back; the Database keeps no tie
    // to the connection.
    tr.commit();
    return meta;
}

QString ddl(const Database& meta, Kind kind, const Object& o)
{
    auto fieldLines = [](const QList<Field>& fields, bool withNull) {
        QStringList lines;
        for (const Field& f : fields)
            lines << f.name + QLatin1Char(' ') + f.type +
                         (withNull && f.notNull ? QStringLiteral(" NOT NULL") : QString());
        return lines;
    };
    auto texts = [](const QList<Member>& members) {
        QStringList lines;
        for (const Member& m : members)
            lines << m.text;
        return lines;
    };
    switch (kind) {
    case Kind::Table: {
        // Field lines carry NOT NULL, followed by the primary, foreign and unique constraint lines
        // inside the parentheses. Indexes follow the statement, then each trigger on this table,
        // through a recursive call.
        QStringList lines = fieldLines(o.fields, true) + texts(o.primaryKey) + texts(o.foreignKeys) + texts(o.uniques);
        QString text =
            QStringLiteral("CREATE TABLE %1 (\n    %2\n);").arg(o.name, lines.join(QStringLiteral(",\n    ")));
        for (const QString& index : texts(o.indexes))
            text += QLatin1Char('\n') + index;
        for (const Object& t : meta.triggers)
            if (t.relation == o.name)
                text += QStringLiteral("\n\n") + ddl(meta, Kind::Trigger, t);
        return text;
    }
    case Kind::View: {
        QStringList names;
        for (const Field& f : o.fields)
            names << f.name;
        // The view's fields become its column list, and its stored source becomes the body after
        // AS.
        return QStringLiteral("CREATE VIEW %1 (%2)\nAS\n%3;").arg(o.name, names.join(QStringLiteral(", ")), o.source);
    }
    case Kind::Procedure: {
        QString text = QStringLiteral("CREATE PROCEDURE ") + o.name;
        if (!o.inputs.isEmpty())
            text += QStringLiteral(" (\n    %1)").arg(fieldLines(o.inputs, false).join(QStringLiteral(",\n    ")));
        if (!o.fields.isEmpty())
            text +=
                QStringLiteral("\nRETURNS (\n    %1)").arg(fieldLines(o.fields, false).join(QStringLiteral(",\n    ")));
        // The input and RETURNS lists appear only when they have entries, and their parameters
        // never carry NOT NULL.
        return text + QStringLiteral("\nAS\n") + o.source;
    }
    case Kind::Trigger:
        return QStringLiteral("CREATE TRIGGER %1 FOR %2\n%3").arg(o.name, o.relation, o.source);
    case Kind::Generator:
        return QStringLiteral("CREATE GENERATOR %1;").arg(o.name);
    case Kind::Domain:
        return QStringLiteral("CREATE DOMAIN %1 AS %2;").arg(o.name, o.source);
    case Kind::Exception:
        return QStringLiteral("CREATE EXCEPTION %1 %2;").arg(o.name, quoted(o.source));
    case Kind::Function: {
        QStringList args;
        for (const Field& f : o.inputs)
            args << f.type;
        // Uses the type of the argument at the return position, and falls back to "PARAMETER 1"
        // when no argument held it. The entry point comes from source and the module from
        // relation, both quoted.
        const QString returns = o.fields.isEmpty() ? QStringLiteral("PARAMETER 1") : o.fields.first().type;
        return QStringLiteral("DECLARE EXTERNAL FUNCTION %1\n    %2\nRETURNS %3\nENTRY_POINT %4 MODULE_NAME %5;")
            .arg(o.name, args.join(QStringLiteral(", ")), returns, quoted(o.source), quoted(o.relation));
    }
    case Kind::Role:
        break;
    }
    // Role, and any kind the switch does not name, is written as a role.
    return QStringLiteral("CREATE ROLE %1;").arg(o.name);
}

QList<TreeGroup> childGroups(const Database& meta, Kind kind, const Object& o)
{
    QList<TreeGroup> groups;
    // Empty groups are dropped, so a table without indexes shows no "Indexes" caption.
    auto add = [&groups](const QString& caption, QList<TreeNode> nodes) {
        if (!nodes.isEmpty())
            groups.append(TreeGroup{caption, std::move(nodes)});
    };
    auto fields = [](const QList<Field>& list) {
        QList<TreeNode> nodes;
        for (const Field& f : list)
            nodes.append(TreeNode{f.name, f.name + QLatin1Char(' ') + f.type, &f});
        return nodes;
    };
    auto constraints = [&o](const QList<Member>& members) {
        QList<TreeNode> nodes;
        // Each constraint node's text is a statement that adds it again, e.g. "ALTER TABLE FILM
        // ADD CONSTRAINT PK_FILM PRIMARY KEY (ID);".
        for (const Member& m : members)
            nodes.append(TreeNode{m.name, QStringLiteral("ALTER TABLE %1 ADD %2;").arg(o.name, m.text)});
        return nodes;
    };
    switch (kind) {
    case Kind::Table: {
        add(QStringLiteral("Fields"), fields(o.fields));
        add(QStringLiteral("Primary keys"), constraints(o.primaryKey));
        add(QStringLiteral("Foreign keys"), constraints(o.foreignKeys));
        add(QStringLiteral("Unique keys"), constraints(o.uniques));
        QList<TreeNode> indexes;
        for (const Member& m : o.indexes)
            indexes.append(TreeNode{m.name, m.text});
        add(QStringLiteral("Indexes"), indexes);
        QList<TreeNode> triggers;
        for (const Object& t : meta.triggers)
            if (t.relation == o.name)
                triggers.append(TreeNode{t.name, ddl(meta, Kind::Trigger, t)});
        add(QStringLiteral("Triggers"), triggers);
        break;
    }
    case Kind::View:
        add(QStringLiteral("Fields"), fields(o.fields));
        break;
    case Kind::Procedure:
        add(QStringLiteral("Inputs"), fields(o.inputs));
        add(QStringLiteral("Outputs"), fields(o.fields));
        break;
    // Triggers, generators, domains, exceptions, functions and roles have no children.
    default:
        break;
    }
    return groups;
}

// ---- completion

std::optional<QString> qualifierBefore(const QString& text, int offset)
{
    // Walks left from the caret to the nearest "." and gives up at any space or control character
    // first. Then it takes the word characters just before the dot. "select F.TI" with the caret
    // at 11 finds the dot at 8 and the word from 7, giving "F". With a space typed after the dot,
    // it gives nothing.
    int i = std::min<int>(offset, text.size()) - 1;
    while (i >= 0 && text[i] != u'.') {
        if (text[i] <= u' ')
            return std::nullopt;
        --i;
    }
    if (i < 0)
        return std::nullopt;
    int start = i;
    while (start > 0 && isWordChar(text[start - 1]))
        --start;
    // A dot with no word before it, as in "(.", has no qualifier.
    if (start == i)
        return std::nullopt;
    return text.mid(start, i - start);
}

namespace {

// The statement's words outside comments and parentheses, with whether a "." follows each.
struct Word {
    QString text;
    bool qualifies = false;
};

QList<Word> outerWords(const QString& text)
{
    QList<Word> words;
    int depth = 0;
    for (int i = 0; i < text.size();) {
        const QChar c = text[i];
        if (c == u'/' && i + 1 < text.size() && text[i + 1] == u'*') {
            const int end = text.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? text.size() : end + 2;
        } else if (c == u'-' && i + 1 < text.size() && text[i + 1] == u'-') {
            const int end = text.indexOf(u'\n', i);
            i = end < 0 ? text.size() : end + 1;
        } else if (c == u'\'') {
            const int end = text.indexOf(u'\'', i + 1);
            i = end < 0 ? text.size() : end + 1;
        } else if (c == u'(') {
            ++depth, ++i;
        } else if (c == u')') {
            depth = std::max(0, depth - 1), ++i;
        } else if (isWordChar(c)) {
            int end = i;
            while (end < text.size() && isWordChar(text[end]))
                ++end;
            if (depth == 0)
                words.append(Word{text.mid(i, end - i), end < text.size() && text[end] == u'.'});
            i = end;
        } else {
            ++i;
        }
    }
    return words;
}

} // namespace

std::optional<Proposal> fieldProposal(const Database& meta, const QString& text, int offset)
{
    const std::optional<QString> qualifier = qualifierBefore(text, offset);
    if (!qualifier)
        return std::nullopt;
    // Tables are tried first, then procedures, then views; the first kind holding the name wins.
    // With no match the kind is left as Table.
    auto lookup = [&meta](const QString& name) -> std::pair<const Object*, Kind> {
        for (Kind kind : {Kind::Table, Kind::Procedure, Kind::View})
            if (const Object* o = meta.find(meta.of(kind), name))
                return {o, kind};
        return {nullptr, Kind::Table};
    };
    auto [object, kind] = lookup(*qualifier);
    // For "select F. from FILM F" the words are select, F (dotted), from, FILM, F. The dotted F is
    // skipped, the last F matches and the word before it, FILM, is looked up. In "FILM AS F" the
    // AS is stepped over.
    if (!object) {
        // An alias: the word it follows where the statement declares it ("FILM F", "FILM AS F").
        const QList<Word> words = outerWords(text);
        // Starts at 1 because an alias needs a word before it. The search goes on past a match
        // whose preceding word names no object, and stops at the first that does.
        for (int i = 1; i < words.size() && !object; ++i) {
            if (words[i].qualifies || words[i].text.compare(*qualifier, Qt::CaseInsensitive) != 0)
                continue;
            int before = i - 1;
            if (before > 0 && words[before].text.compare(QLatin1String("AS"), Qt::CaseInsensitive) == 0)
                --before;
            std::tie(object, kind) = lookup(words[before].text);
        }
    }
    if (!object)
        return std::nullopt;
    Proposal proposal;
    // inserts and lines stay parallel, one entry per field in load order. For a procedure these
    // are its outputs. Only a table's foreign fields get the "-> TABLE(FIELD)" suffix.
    for (const Field& f : object->fields) {
        proposal.inserts << f.name;
        QString line = f.name + QLatin1Char(' ') + f.type.toLower();
        if (kind == Kind::Table && f.foreign)
            line += QStringLiteral(" -> %1(%2)").arg(f.refTable, f.refField);
        proposal.lines << line;
    }
    return proposal;
}

namespace {

struct BuiltIn {
    const char* name;
    QStringList lines;
};

const QList<BuiltIn>& builtIns()
{
    // Built once on first use; the language makes that first initialisation happen only once even
    // across threads. Each line is in the popup's quoted form, which hintItems splits back into
    // items.
    static const QList<BuiltIn> table = [] {
        const QString stringExpr = QStringLiteral("\"<string expr>\"");
        const QStringList aggregate{QStringLiteral("\"[ALL] <value>\""), QStringLiteral("\"DISTINCT <value>\"")};
        QList<BuiltIn> t{
            {"GEN_ID", {QStringLiteral("\"<generator>,\", \"<step>\"")}},
            {"CAST", {QStringLiteral("\"<value> AS <datatype>\"")}},
            {"DECIMAL", {QStringLiteral("\"<precision>,\", \"<scale>\"")}},
            {"NUMERIC", {QStringLiteral("\"<precision>,\", \"<scale>\"")}},
            {"CHAR", {QStringLiteral("\"<count>\"")}},
            {"VARCHAR", {QStringLiteral("\"<count>\"")}},
            {"CSTRING", {QStringLiteral("\"<count>\"")}},
            {"AVG", aggregate},
            {"MAX", aggregate},
            {"MIN", aggregate},
            {"SUM", aggregate},
            {"COUNT", QStringList{QStringLiteral("\"*\"")} + aggregate},
            {"EXTRACT", {QStringLiteral("\"part FROM value\"")}},
            {"SUBSTRING", {QStringLiteral("\"<string expr> FROM <pos> [FOR <length>]\"")}},
            {"TRIM",
             {QStringLiteral("\"<left paren> [[LEADING | TRAILING | BOTH] [<trim char>] FROM]\""),
              QStringLiteral("\"<value expr> <right paren> <trim spec> ::= <trim char> ::= <value expr>\"")}},
        };
        // These string functions all take a single string argument.
        for (const char* name : {"UPPER", "LOWER", "BIT_LENGTH", "OCTET_LENGTH", "CHARACTER_LENGTH", "CHAR_LENGTH"})
            t.append(BuiltIn{name, {stringExpr}});
        return t;
    }();
    return table;
}

// Items in the popup's quoted form: each quoted, every one but the last ending with a comma.
QString quotedItems(const QStringList& items)
{
    // {"a", "b"} becomes "a,", "b" with the quotes: the comma stays inside each quoted item but
    // the last.
    QStringList parts;
    for (int i = 0; i < items.size(); ++i)
        parts << QLatin1Char('"') + items[i] + (i + 1 < items.size() ? QStringLiteral(",\"") : QStringLiteral("\""));
    return parts.join(QStringLiteral(", "));
}

bool isNameChar(QChar c)
{
    // Letters, digits and "_", accented letters of Windows-1252 included.
    return c == u'_' || c.isLetterOrNumber();
}

} // namespace

// Walks left from the caret, counting commas at the current level, until an unmatched "(". The
// name before it, spaces allowed, is looked up among procedures, then external functions, then
// built-ins. The comma count is the argument to highlight: "GEN_ID(G, " gives the GEN_ID line with
// argument 1.
std::optional<Hint> parameterHint(const Database& meta, const QString& text, int offset)
{
    int commas = 0;
    for (int i = std::min<int>(offset, text.size()) - 1; i >= 0; --i) {
        const QChar c = text[i];
        if (c == u',') {
            ++commas;
        } else if (c == u')') {
            // Pass over the balanced group before it.
            int depth = 1;
            // Skips a balanced group so commas inside nested calls are not counted. The loop exits
            // one character before its "(" (or at -1), and ++i moves back onto it so the outer --i
            // resumes just left of the group.
            while (--i >= 0 && depth > 0) {
                if (text[i] == u')')
                    ++depth;
                else if (text[i] == u'(')
                    --depth;
            }
            ++i;
        } else if (c == u'(') {
            int end = i;
            while (end > 0 && text[end - 1].isSpace())
                --end;
            int start = end;
            while (start > 0 && isNameChar(text[start - 1]))
                --start;
            const QString name = text.mid(start, end - start);
            // A parenthesis with no name before it, such as a grouping one, is passed over, and
            // the walk goes on outward.
            if (name.isEmpty())
                continue;
            if (const Object* proc = meta.find(meta.procedures, name)) {
                QStringList items;
                for (const Field& f : proc->inputs)
                    items << f.name + QStringLiteral(": ") + f.type.toLower();
                // A procedure's items read "NAME: type"; the function items below show only types,
                // since arguments are named only by position.
                return Hint{{quotedItems(items)}, commas};
            }
            if (const Object* function = meta.find(meta.functions, name)) {
                QStringList items;
                for (const Field& f : function->inputs)
                    items << f.type.toLower();
                return Hint{{quotedItems(items)}, commas};
            }
            // A name that is none of the three is passed over as well, and the walk goes on to an
            // enclosing call.
            for (const BuiltIn& b : builtIns())
                if (name.compare(QLatin1String(b.name), Qt::CaseInsensitive) == 0)
                    return Hint{b.lines, commas};
        }
    }
    return std::nullopt;
}

QStringList hintItems(const QString& line)
{
    QStringList items;
    // Collects the text between each pair of double quotes: "a,", "b" with the quotes gives {a,,
    // b}. An unpaired quote ends the scan.
    for (int i = line.indexOf(u'"'); i >= 0;) {
        const int end = line.indexOf(u'"', i + 1);
        if (end < 0)
            break;
        items << line.mid(i + 1, end - i - 1);
        i = line.indexOf(u'"', end + 1);
    }
    return items;
}

const QStringList& keywords()
{
    // Built once from the space-separated text and shared by every caller.
    static const QStringList words =
        QString::fromLatin1(
            "ACTION ACTIVE ADD ADMIN AFTER ALL ALTER AND ANY ARE AS ASC ASCENDING AT AUTO AUTODDL AVG BASED BASENAME "
            "BASE_NAME BEFORE BEGIN BETWEEN BIGINT BIT_LENGTH BLOB BLOBEDIT BOOLEAN BOTH BUFFER BY CACHE CASCADE CASE "
            "CAST CHAR CHARACTER CHARACTER_LENGTH CHAR_LENGTH CHECK CHECK_POINT_LEN CHECK_POINT_LENGTH CLOSE COALESCE "
            "COLLATE COLLATION COLUMN COMMIT COMMITTED COMPILETIME COMPUTED CONDITIONAL CONNECT CONSTRAINT CONTAINING "
            "CONTINUE COUNT CREATE CROSS CSTRING CURRENT CURRENT_CONNECTION CURRENT_DATE CURRENT_ROLE CURRENT_TIME "
            "CURRENT_TIMESTAMP CURRENT_TRANSACTION CURRENT_USER CURSOR DATABASE DATE DAY DB_KEY DEBUG DEC DECIMAL "
            "DECLARE DEFAULT DELETE DELETING DESC DESCENDING DESCRIBE DESCRIPTOR DISCONNECT DISPLAY DISTINCT DO DOMAIN "
            "DOUBLE DROP ECHO EDIT ELSE END ENTRY_POINT ESCAPE EVENT EXCEPTION EXECUTE EXISTS EXIT EXTERN EXTERNAL "
            "EXTRACT FETCH FILE FILTER FIRST FLOAT FOR FOREIGN FOUND FREE_IT FROM FULL FUNCTION GDSCODE GENERATOR "
            "GEN_ID "
            "GLOBAL GOTO GRANT GROUP GROUP_COMMIT_WAIT GROUP_COMMIT_WAIT_TIME HAVING HELP HOUR IF IIF IMMEDIATE IN "
            "INACTIVE INDEX INDICATOR INIT INNER INPUT INPUT_TYPE INSERT INSERTING INT INTEGER INTO IS ISOLATION ISQL "
            "JOIN KEY LAST LC_MESSAGES LC_TYPE LEADING LEAVE LEFT LENGTH LEV LEVEL LIKE LIST LOCK LOGFILE "
            "LOG_BUFFER_SIZE "
            "LOG_BUF_SIZE LONG LOWER MANUAL MATCHED MATCHING MAX MAXIMUM MAXIMUM_SEGMENT MAX_SEGMENT MERGE MESSAGE MIN "
            "MINIMUM MINUTE MODULE_NAME MONTH NAMES NATIONAL NATURAL NCHAR NEXT NO NOAUTO NOT NULL NULLIF NULLS "
            "NUMERIC NUM_LOG_BUFFERS NUM_LOG_BUFS OCTET_LENGTH OF ON ONLY OPEN OPTION OR ORDER OUTER OUTPUT "
            "OUTPUT_TYPE "
            "OVERFLOW PAGE PAGELENGTH PAGES PAGE_SIZE PARAMETER PASSWORD PLAN POSITION POST_EVENT PRECISION PREPARE "
            "PRIMARY PRIVILEGES PROCEDURE PROTECTED PUBLIC QUIT RAW_PARTITIONS READ REAL RECORD_VERSION RECREATE "
            "REFERENCES RELEASE RESERV RESERVING RESTART RESTRICT RETAIN RETURN RETURNING RETURNING_VALUES RETURNS "
            "REVOKE "
            "RIGHT ROLE ROLLBACK ROWS ROW_COUNT RUNTIME SAVEPOINT SCHEMA SECOND SEGMENT SELECT SEQUENCE SET SHADOW "
            "SHARED SHELL SHOW SINGULAR SIZE SKIP SMALLINT SNAPSHOT SOME SORT SQLCODE SQLERROR SQLWARNING STABILITY "
            "STARTING STARTS STATEMENT STATIC STATISTICS SUBSTRING SUB_TYPE SUM SUSPEND TABLE TERMINATOR THEN TIME "
            "TIMESTAMP TO TRAILING TRANSACTION TRANSLATE TRANSLATION TRIGGER TRIM TYPE UNCOMMITTED UNION UNIQUE UPDATE "
            "UPDATING UPPER USER USING VALUE VALUES VARCHAR VARIABLE VARYING VERSION VIEW WAIT WEEKDAY WHEN WHENEVER "
            "WHERE WHILE WITH WORK WRITE YEAR YEARDAY FALSE TRUE")
            .split(u' ');
    return words;
}

const QStringList& charsets()
{
    // Built once, like keywords, from the space-separated text.
    static const QStringList sets =
        QString::fromLatin1(
            "NONE ASCII BIG_5 CYRL DOS437 DOS850 DOS852 DOS857 DOS860 DOS861 DOS863 DOS865 EUCJ_0208 GB_2312 "
            "ISO8859_1 ISO8859_2 KSC_5601 NEXT OCTETS SJIS_0208 UNICODE_FSS WIN1250 WIN1251 WIN1252 WIN1253 WIN1254")
            .split(u' ');
    return sets;
}

} // namespace sqlmeta
