#pragma once

#include "app/core/SlicedLoader.h"

#include <memory>

namespace fb {
class Attachment;
class Transaction;
} // namespace fb

// The person list as the data module holds it (MListeGens): every artist once, the rows of the view TEMPLISTEGENS
// (which has no ORDER BY), read from the table by a statement of the program's own since the view adds nothing to
// it, and ordered here as the list first shows them: by name as "ORDER BY LOWER(CVRASCII(ALIAS))" orders names,
// equal names in the order the table gives them.
namespace personlist {

inline constexpr char PersonsSql[] = "select NUMGENS, ALIAS, DATE_N, DATE_M, DATA, NBJ from GENS";

} // namespace personlist

// Reads the person list into its memory table, at once or a slice at a time between the events of the user-interface
// thread, ordering each slice as it comes, and hands the rows over in their order once all are read. A load during
// which this program committed anything on the connection (a person created by a film save, one deleted by the trash
// bin) reads again, so that the rows handed over are never older than the edits that could not be patched into them.
class TPersonListLoader : public TSlicedLoader {
public:
    TPersonListLoader(fb::Attachment& db, fb::Transaction& tr, TMemoryTable& table, QObject* parent = nullptr);
    ~TPersonListLoader() override;

    // As the film list's: a small list comes in the first slice, before the window's activation ends.
    static constexpr int FirstSliceRows = 8192;

private:
    struct State;
    void begin() override;
    void end() override;
    bool hasState() const override;
    bool advance(bool sliced, bool first) override;

    std::unique_ptr<State> m_state;
};
