// NoveltyTable: the novelty table the tsimple search uses, over the slots
// that can change: it answers as add_tuples (tuple_novelty.h) over the
// whole state would, since a tuple's pieces on slots that never change are
// in every state and the tuple is new exactly when its other pieces are. A piece
// (position among the changing slots, value) gets a dense number the first
// time it is met; a tuple is its pieces' numbers in position order, kept
// in a flat open-addressing set per tuple size. Each tuple costs its
// numbers and nothing else: no node per tuple, no allocation per test.
//
// The table lives as long as its planner; clear() forgets every tuple (and
// piece) at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace velko {

struct Node;

namespace tsimple {

class NoveltyTable {
public:
    // The bit layout of a tuple size is given up beyond 2^30 bits (128 MiB).
    static constexpr unsigned kDenseBits = 30;

    explicit NoveltyTable(unsigned dense_bits = kDenseBits) : dense_bits_(dense_bits) {}

    // Enters tuples of the state whose changing slots hold `values`, the
    // other `fixed` slots holding the same values in every state: with no
    // `value` every tuple, with `value` those holding (position, value),
    // the state's own value there. True when one of them was new.
    bool add(const std::vector<Node*>& values, std::size_t fixed, std::size_t k, std::size_t position, Node* value);

    // How many tuples of each size are stored, all sizes together.
    std::size_t size() const;
    // Whether the tuple of these (position, value) pieces, in increasing
    // position order, is stored.
    bool contains(const std::vector<std::pair<std::size_t, Node*>>& pieces) const;
    void clear();

private:
    // The tuples of one size. While the pieces are few, a bit per possible
    // tuple, indexed by its numbers side by side (`shift` bits each): the
    // tuples one test enters differ mostly in their last pieces, so their
    // bits lie close together. Once that would take more than 2^dense_bits,
    // an open-addressing set of `width` numbers per entry, 0 in the first
    // for a free entry (piece numbers start at 1).
    struct TupleSet {
        unsigned dense_bits = kDenseBits;
        std::size_t width = 0;
        std::size_t count = 0;
        bool dense = true;
        unsigned shift = 0;
        std::vector<std::uint64_t> bits;
        std::vector<std::uint32_t> entries;
        bool found_empty = false;  // the empty tuple, for width 0

        // Enters the tuple; true when it was not there.
        bool insert(const std::uint32_t* tuple);
        bool contains(const std::uint32_t* tuple) const;
        bool insert_hashed(const std::uint32_t* tuple);
        void grow();
        // Makes room for piece numbers up to `largest`: a wider bit index,
        // or the hashed set.
        void widen(std::uint32_t largest);
        std::size_t index(const std::uint32_t* tuple) const {
            std::size_t at = 0;
            for (std::size_t i = 0; i < width; ++i) at = (at << shift) | tuple[i];
            return at;
        }
    };

    // The number of a piece, made when `make`; 0 when unknown.
    std::uint32_t piece(std::size_t position, Node* value, bool make);
    std::uint32_t find_piece(std::size_t position, Node* value) const;
    // Enters every tuple of `size` pieces holding the piece at `given`
    // (none when given is past the end), from the piece numbers `ids`.
    bool add_size(const std::vector<std::uint32_t>& ids, std::size_t size, std::size_t given);

    // Per position, its values met so far and their numbers (domains are
    // small, so a scan beats a hash).
    std::vector<std::vector<std::pair<Node*, std::uint32_t>>> pieces_;
    unsigned dense_bits_;
    std::uint32_t next_piece_ = 1;
    std::vector<TupleSet> sets_;
    // Buffers reused from one call to the next.
    std::vector<std::uint32_t> ids_;
    std::vector<std::size_t> chosen_;
    std::vector<std::uint32_t> tuple_;
};

}  // namespace tsimple
}  // namespace velko
