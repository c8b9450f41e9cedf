#pragma once
// The format of the database file, version 5: the ten tables, the three indices, the deletes
// that cascade between tables, and how a file of an older version is brought up to date.

#include "data/table_descriptor.h"
#include "data/table_update.h"

#include <QSet>
#include <QStringList>

#include <optional>

#include <vector>

namespace varnel {

class Connection;

namespace schema {

inline constexpr int version = 5;

const TableDescriptor &projects();
const TableDescriptor &sessions();
const TableDescriptor &messages();
const TableDescriptor &toolOutputs();
const TableDescriptor &cooldowns();
const TableDescriptor &appSettings();
const TableDescriptor &rollingSummaries();
const TableDescriptor &agentSessions();
const TableDescriptor &chatModels();
const TableDescriptor &usageRecords();

// The ten tables in the order a new file creates them.
const std::vector<const TableDescriptor *> &tables();

struct Index {
    QString name;
    QString statement;
};
const Index &idxSessionsProject();
const Index &idxMessagesSessionSeq();
const Index &idxToolOutputsMessage();
const std::vector<const Index *> &indices();

// "ALTER TABLE "t" ADD COLUMN <definition>;"
QString addColumnStatement(const TableDescriptor &table, const QString &column);

// The statements that bring a file of the given stored version to version 5, in order; empty
// for version 5 and for versions above it.
QStringList upgradeStatements(int fromVersion);
// The statements that create the schema in a new file.
QStringList creationStatements();

// A delete in `from` also counts as a delete in `to`.
struct CascadeRule {
    QString from;
    QString to;
};
const std::vector<CascadeRule> &cascadeRules();
// The tables whose watched queries run again after these updates: the updates' own tables,
// and for deletes every table their cascade rules reach.
QSet<QString> affectedTables(const std::vector<TableUpdate> &updates);

// The tables every version of the file has held, from the first on.
QStringList firstTables();
// Why the opened file is not one of ours, or none: tables but no version, or a version but not
// the tables every version has. A table that a later version added may be missing: such a file
// opens as its version says, and the statements on that table fail.
std::optional<QString> foreignSchemaReason(Connection &connection, int stored);

// Brings an opened connection's file to version 5, switches on foreign keys and write-ahead
// logging. Creating or upgrading the schema and writing the version is one transaction, so a
// failure leaves the file as it was and the next start tries again from the same version.
void prepareFile(Connection &connection);

} // namespace schema
} // namespace varnel
