#pragma once

#include <QByteArray>

#include <ibase.h>

namespace fb {

class Attachment;
class Transaction;

// Blobs are read and written in segments: their whole size is not bounded by a segment's.
QByteArray readBlob(Attachment& db, Transaction& tr, const ISC_QUAD& id);
ISC_QUAD writeBlob(Attachment& db, Transaction& tr, const QByteArray& data);

} // namespace fb
