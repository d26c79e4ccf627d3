/*
 * Reads and writes blobs through the handle calls in segments of up to 32,768 bytes. readBlob
 * first asks the engine for the blob's total length to size its array, then fills it segment by
 * segment. BlobHandle cancels a blob left open when an exception leaves before close.
 */
#include "common/fb/Blob.h"

#include "common/fb/Attachment.h"
#include "common/fb/Status.h"
#include "common/fb/Transaction.h"

namespace fb {

namespace {

constexpr unsigned short kSegment = 32768;

// A non-zero handle means open; close zeroes it only after success, so the destructor cancels on
// any failed path.
struct BlobHandle {
    isc_blob_handle handle = 0;
    ~BlobHandle()
    {
        if (handle) {
            ISC_STATUS_ARRAY status;
            isc_cancel_blob(status, &handle);
        }
    }
    void close()
    {
        ISC_STATUS_ARRAY status;
        isc_close_blob(status, &handle);
        detail::check(status);
        handle = 0;
    }
};

// Gives -1 when the info call fails or the reply does not start with the asked item; otherwise a
// two-byte length then the value in that many bytes.
qint64 blobLength(isc_blob_handle* handle)
{
    const char items[] = {isc_info_blob_total_length};
    char result[32];
    ISC_STATUS_ARRAY status;
    isc_blob_info(status, handle, sizeof items, items, sizeof result, result);
    if (status[0] == 1 && status[1] != 0)
        return -1;
    if (result[0] != isc_info_blob_total_length)
        return -1;
    const short len = static_cast<short>(isc_vax_integer(result + 1, 2));
    return isc_portable_integer(reinterpret_cast<const ISC_UCHAR*>(result + 3), len);
}

} // namespace

QByteArray readBlob(Attachment& db, Transaction& tr, const ISC_QUAD& id)
{
    ISC_STATUS_ARRAY status;
    BlobHandle blob;
    ISC_QUAD blobId = id;
    isc_open_blob2(status, db.handle(), tr.handle(), &blob.handle, &blobId, 0, nullptr);
    detail::check(status);

    // The segments go straight into place within the length the engine gives; anything past it, through a buffer.
    const qint64 total = blobLength(&blob.handle);
    QByteArray data;
    if (total > 0)
        data = QByteArray(qsizetype(total), Qt::Uninitialized);
    qsizetype filled = 0;
    char buffer[kSegment];
    for (;;) {
        const qsizetype room = data.size() - filled;
        char* into = room > 0 ? data.data() + filled : buffer;
        // For a total of 70,000 bytes, the reads ask for 32,768, 32,768, then 4,464 straight into
        // place; bytes past the stated length go through `buffer` and are appended.
        const auto asked = static_cast<unsigned short>(room > 0 ? qMin<qsizetype>(room, kSegment) : kSegment);
        unsigned short got = 0;
        const ISC_STATUS rc = isc_get_segment(status, &blob.handle, &got, asked, into);
        // isc_segment means the segment was longer than asked: its rest comes with the next call.
        if (rc == 0 || rc == isc_segment) {
            if (into == buffer)
                data.append(buffer, got);
            filled += got;
            continue;
        }
        if (rc == isc_segstr_eof)
            break;
        detail::raise(status);
    }
    // Drops the unfilled tail when the engine sent fewer bytes than its stated length.
    data.truncate(filled);
    blob.close();
    return data;
}

ISC_QUAD writeBlob(Attachment& db, Transaction& tr, const QByteArray& data)
{
    ISC_STATUS_ARRAY status;
    BlobHandle blob;
    ISC_QUAD id{};
    isc_create_blob2(status, db.handle(), tr.handle(), &blob.handle, &id, 0, nullptr);
    detail::check(status);
    // 70,000 bytes go as 32,768, 32,768 and 4,464; empty data writes no segment and gives an empty
    // blob.
    for (qsizetype offset = 0; offset < data.size(); offset += kSegment) {
        const auto len = static_cast<unsigned short>(qMin<qsizetype>(kSegment, data.size() - offset));
        isc_put_segment(status, &blob.handle, len, data.constData() + offset);
        detail::check(status);
    }
    blob.close();
    return id;
}

} // namespace fb
