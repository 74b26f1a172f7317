#include "tsimple/tuple_novelty.h"

namespace velko::tsimple {

bool add_tuples(TupleTable& table, const std::vector<Node*>& values, std::size_t k, std::size_t slot,
                Node* value) {
    const std::size_t given = value != nullptr ? 1 : 0;
    const std::size_t n = values.size();
    // The chosen pieces come from the n - given other slots; checked before
    // any subtraction, since these counts are unsigned.
    if (k < given || n < given || k - given > n - given) return false;
    const std::size_t m = k - given;
    const std::size_t choices = n - given;

    // Positions skip the given slot: position p stands for slot p below it
    // and for slot p + 1 from it on.
    std::vector<std::size_t> positions(m);
    for (std::size_t i = 0; i < m; ++i) positions[i] = i;
    // Consecutive combinations share a prefix, and so do their paths in the
    // table: reached[d] is the node after the first d chosen pieces (and
    // the given piece, when one of them lies beyond its slot), placed[d]
    // whether the given piece is on that path, and with_given[d] the child
    // of reached[d] for the given piece once looked up. Only the part of
    // the path after the position that changed is walked again.
    std::vector<TupleTable*> reached(m + 1);
    std::vector<TupleTable*> with_given(m + 1, nullptr);
    std::vector<char> placed(m + 1);
    reached[0] = &table;
    placed[0] = given == 0;
    auto given_child = [&](std::size_t d) {
        if (with_given[d] == nullptr) with_given[d] = &reached[d]->descend({slot, value});
        return with_given[d];
    };
    std::size_t from = 0;
    bool fresh = false;
    while (true) {
        for (std::size_t d = from; d < m; ++d) {
            const std::size_t s = given == 1 && positions[d] >= slot ? positions[d] + 1 : positions[d];
            TupleTable* node = reached[d];
            placed[d + 1] = placed[d];
            if (!placed[d] && s > slot) {
                node = given_child(d);
                placed[d + 1] = true;
            }
            reached[d + 1] = &node->descend({s, values[s]});
            with_given[d + 1] = nullptr;
        }
        TupleTable* node = placed[m] ? reached[m] : given_child(m);
        if (node->mark()) fresh = true;

        // The next combination: the rightmost position below its maximum
        // moves up by one, those right of it follow on.
        std::size_t i = m;
        while (i > 0 && positions[i - 1] == choices - m + (i - 1)) --i;
        if (i == 0) break;
        ++positions[i - 1];
        for (std::size_t j = i; j < m; ++j) positions[j] = positions[j - 1] + 1;
        from = i - 1;
    }
    return fresh;
}

}  // namespace velko::tsimple
