// Parameters, fluents, constants, value tables, instances, user types and
// scopes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/action.h"
#include "model/constant.h"
#include "model/fluent.h"
#include "model/function_value.h"
#include "model/instance.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/scope.h"
#include "model/types.h"
#include "model/user_type.h"
#include "model_test_util.h"

namespace velko::model {
namespace {

using testing::error_text;

// Supplies the nodes that the table tests use: p, q and r are ground arguments, param is an
// argument that is not ground, and first, second and d serve as values. The tests compare nodes by
// address, so they are made once per test and reused. They are raw pointers that the fixture does
// not free.
class FunctionValueTest : public testing::ModelTest {
protected:
    void SetUp() override {
        auto t = mf.make_user_type("T");
        p = ef.make_instance_reference(mf.make_instance("p", t));
        q = ef.make_instance_reference(mf.make_instance("q", t));
        r = ef.make_instance_reference(mf.make_instance("r", t));
        param = ef.make_parameter_reference(std::make_shared<ParameterImpl>("x", t));
        first = ef.make_integer_constant(1);
        second = ef.make_integer_constant(2);
        d = ef.make_integer_constant(0);
    }
    Node *p, *q, *r, *param, *first, *second, *d;
};

// A lookup tries the full argument tuple, then drops arguments from the end until a stored tuple
// matches. The default value acts as the entry for the empty tuple and is therefore reached last.
// A tuple with an argument that is not ground gives null, even when the table has a default.
TEST_F(FunctionValueTest, LookupFallsBackToPrefixesOfGroundTuplesOnly) {
    FunctionValueImpl only_default(d);
    FunctionValueImpl empty;
    FunctionValueImpl prefixes;
    prefixes.add_assignment({p}, first);
    prefixes.add_assignment({p, q}, second);
    FunctionValueImpl with_default(d);
    with_default.add_assignment({p}, first);

    struct Case {
        const FunctionValueImpl* table;
        std::vector<Node*> args;
        Node* expected;
    };
    // For {p, q, r} the table named prefixes has entries for {p, q} and {p}. The longer one wins,
    // so the result is second and not first. For {r, q} in with_default neither {r, q} nor {r} is
    // stored, so the lookup ends at the default d. The empty tuple counts as ground, which is why
    // it yields d in one table and null in the one without a default.
    const std::vector<Case> cases = {
        {&only_default, {p, q}, d},
        {&only_default, {ef.make_boolean_constant(true), ef.make_rational_constant(rational(1, 2))}, d},
        {&only_default, {}, d},
        {&only_default, {p, param}, nullptr},
        {&only_default, {ef.make_fluent_reference(mf.make_fluent("f", mf.make_boolean_type(), {}, {}), {})}, nullptr},
        {&empty, {}, nullptr},
        {&empty, {p}, nullptr},
        {&prefixes, {p, q}, second},
        {&prefixes, {p, r}, first},
        {&prefixes, {r}, nullptr},
        {&prefixes, {p, q, r}, second},
        {&with_default, {p, q}, first},
        {&with_default, {r, q}, d},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].table->assignment(cases[i].args), cases[i].expected);
    }
    EXPECT_EQ(only_default.default_value(), d);
    // Without an argument the query covers the whole table, and a default alone is enough to make
    // it true.
    EXPECT_TRUE(only_default.has_assignments());
    EXPECT_FALSE(empty.has_assignments());
    EXPECT_EQ(empty.default_value(), nullptr);
    EXPECT_TRUE(prefixes.has_assignments({p}));
    EXPECT_FALSE(prefixes.has_assignments({q}));
}

// The default value and the assignment to the empty tuple share one slot. The table ends with two
// entries, {p} and the empty tuple, and setting the default to second overwrites the first that
// was stored for the empty tuple.
TEST_F(FunctionValueTest, LaterAssignmentReplacesEarlierOne) {
    FunctionValueImpl t;
    t.add_assignment({p}, first);
    t.add_assignment({p}, second);
    t.add_assignment({}, first);
    t.default_value(second);
    EXPECT_EQ(t.assignment({p}), second);
    EXPECT_EQ(t.default_value(), second);
    EXPECT_EQ(t.assignments().size(), 2u);
}

TEST_F(FunctionValueTest, ArgumentTupleHashFoldsNodeIds) {
    std::hash<std::vector<Node*>> h;
    EXPECT_EQ(h({}), 0u);
    // The expected value repeats the hash step by step, so a change to the formula has to be made
    // here too. The first step starts from 0, where both shifts vanish: an id of 5 would give
    // 0x9e3779be. The second step mixes in shifted copies of that result, which is what makes the
    // order of the arguments count.
    std::uint64_t expected = 0;
    expected ^= p->id + 0x9e3779b9ULL + (expected << 6) + (expected >> 2);
    expected ^= q->id + 0x9e3779b9ULL + (expected << 6) + (expected >> 2);
    EXPECT_EQ(h({p, q}), expected);
    EXPECT_NE(h({p, q}), h({q, p}));
}

TEST_F(FunctionValueTest, SubstitutionRewritesKeysAndValues) {
    auto table = std::make_shared<FunctionValueImpl>(d);
    table->add_assignment({param}, first);
    // With an empty map there is nothing to replace, yet the caller still receives a table of its
    // own with equal entries, so changing the result does not alter the original.
    auto same = substitute_function_value(env, table, {});
    ASSERT_NE(same, nullptr);
    EXPECT_NE(same, table);
    EXPECT_EQ(same->assignments(), table->assignments());

    // The map applies to keys and values alike. The key {param} becomes {p} and keeps its value
    // first, while the default d becomes second. The old key must be gone and not merely joined by
    // the new one.
    auto substituted = substitute_function_value(env, table, {{param, p}, {d, second}});
    EXPECT_EQ(substituted->default_value(), second);
    EXPECT_EQ(substituted->assignment({p}), first);
    EXPECT_FALSE(substituted->has_assignments({param}));
    // A missing table stays missing: null in gives null out, without an error.
    EXPECT_EQ(substitute_function_value(env, nullptr, {}), nullptr);
}

using ParametricTest = testing::ModelTest;

// The three kinds of owner share the check for repeated parameter names, and the message names the
// kind that was being made. In the fluent the two parameters called x are not neighbours, so
// comparing adjacent names would not be enough.
TEST_F(ParametricTest, DuplicateParameterNamesAreRefusedWithTheOwnersKind) {
    auto b = mf.make_boolean_type();
    auto x1 = std::make_shared<ParameterImpl>("x", b);
    auto x2 = std::make_shared<ParameterImpl>("x", b);
    auto y = std::make_shared<ParameterImpl>("y", b);
    EXPECT_EQ(error_text([&] { mf.make_fluent("f", b, {}, {x1, y, x2}); }),
              "RedefinitionError: Parameter 'x' already defined for this fluent");
    EXPECT_EQ(error_text([&] { mf.make_constant("c", b, {}, {x1, x2}, {}); }),
              "RedefinitionError: Parameter 'x' already defined for this constant");
    EXPECT_EQ(error_text([&] { mf.make_action("a", {}, false, {x1, x2}, {}, {}); }),
              "RedefinitionError: Parameter 'x' already defined for this action");
    // Nothing was registered or owned by the failed requests.
    EXPECT_TRUE(x1->owner().expired());
    auto f = mf.make_fluent("f", b, {}, {x1, y});
    EXPECT_EQ(f->arity(), 2u);
    EXPECT_TRUE(f->has_parameters());
    // The owner is handed back as its base class, so the fluent is converted to that base before
    // the addresses are compared.
    EXPECT_EQ(x1->owner().lock().get(), static_cast<ParametricObject*>(f.get()));
}

// Parameters take part in fluent equality by object identity. Two parameters with the same name
// and type still make two different fluents.
TEST_F(ParametricTest, FluentsAreEqualOnlyWithTheSameParameterObjects) {
    auto b = mf.make_boolean_type();
    auto t = mf.make_user_type("T");
    auto x = std::make_shared<ParameterImpl>("x", t);
    auto x_again = std::make_shared<ParameterImpl>("x", t);
    auto f1 = mf.make_fluent("f", b, {"U"}, {x});
    auto f2 = mf.make_fluent("f", b, {"U"}, {x_again});
    EXPECT_NE(f1, f2);
    EXPECT_FALSE(*f1 == *f2);
    // The hash does not tell the two parameter objects apart, so both fluents land on the same
    // hash and only the equality test separates them. That is allowed: equal fluents must have
    // equal hashes, but different fluents may share one.
    EXPECT_EQ(FluentHash()(f1.get()), FluentHash()(f2.get()));
    EXPECT_EQ(mf.make_fluent("f", b, {"U"}, {x}), f1);
    // Path and type take part too.
    EXPECT_NE(mf.make_fluent("f", b, {}, {x}), f1);
    EXPECT_NE(mf.make_fluent("f", mf.make_integer_type(), {"U"}, {x}), f1);
}

// Constants are compared with their value tables included, and the tables by content. Another
// table object holding the same value finds the same constant, while a changed value, a further
// scope key or a different key gives another one.
TEST_F(ParametricTest, ConstantsDifferingInOneValueAreDifferent) {
    auto i = mf.make_integer_type();
    auto one = ef.make_integer_constant(1);
    auto two = ef.make_integer_constant(2);
    auto obj = mf.make_instance("o", mf.make_user_type("T"));
    auto v1 = std::make_shared<FunctionValueImpl>(one);
    auto v1_copy = std::make_shared<FunctionValueImpl>(one);
    auto v2 = std::make_shared<FunctionValueImpl>(two);
    auto c1 = mf.make_constant("c", i, {}, {}, {{"", v1}});
    EXPECT_EQ(mf.make_constant("c", i, {}, {}, {{"", v1_copy}}), c1);
    EXPECT_NE(mf.make_constant("c", i, {}, {}, {{"", v2}}), c1);
    EXPECT_NE(mf.make_constant("c", i, {}, {}, {{"", v1}, {"o", v1}}), c1);
    EXPECT_NE(mf.make_constant("c", i, {}, {}, {{"o", v1}}), c1);
    EXPECT_NE(mf.make_constant("c", i, {}, {}, {}), c1);
    auto bare1 = mf.make_constant("d", i, {}, {}, {});
    EXPECT_EQ(mf.make_constant("d", i, {}, {}, {}), bare1);

    // Value tables by scope key.
    bare1->set_value(obj, v2);
    EXPECT_EQ(bare1->value("o"), v2);
    EXPECT_EQ(bare1->value(obj), v2);
    // Asking without a scope does not fall back to the entry of some object, so the result is null
    // until an unscoped table is set.
    EXPECT_EQ(bare1->value(), nullptr);
    bare1->set_value(v1);
    EXPECT_EQ(bare1->value(), v1);
    EXPECT_EQ(bare1->all_values().size(), 2u);
    EXPECT_EQ(bare1->all_values().begin()->first, "");
}

// Parameters, fluents, constants and instances refer to their type without keeping it alive.
// Whoever uses them has to hold the type, and asking for it after its release raises an error
// instead of returning null.
TEST_F(ParametricTest, TypeOfEveryModelObjectRaisesOnceTheTypeIsGone) {
    auto t = mf.make_user_type("T");
    auto p = std::make_shared<ParameterImpl>("x", t);
    auto f = mf.make_fluent("f", t, {}, {});
    auto c = mf.make_constant("c", t, {}, {}, {});
    auto i = mf.make_instance("i", t);
    EXPECT_EQ(p->type(), t);
    EXPECT_EQ(f->type(), t);
    EXPECT_EQ(c->type(), t);
    EXPECT_EQ(i->type(), t);
    auto scoped = mf.make_fluent("g", t, {"Yard"}, {});
    auto boolean = mf.make_boolean_type();
    auto flag = std::make_shared<ParameterImpl>("b", boolean);
    // This drops the last strong handle, so the type is destroyed here although five objects still
    // refer to it.
    t.reset();
    // Each names what is gone: the type of that object.
    auto gone = [](const std::string& object) {
        return "InternalError: The type of the " + object + " no longer exists: everything that held it was released";
    };
    EXPECT_EQ(error_text([&] { p->type(); }), gone("parameter 'x'"));
    EXPECT_EQ(error_text([&] { f->type(); }), gone("fluent 'f'"));
    EXPECT_EQ(error_text([&] { c->type(); }), gone("constant 'c'"));
    EXPECT_EQ(error_text([&] { i->type(); }), gone("object 'i'"));
    EXPECT_EQ(error_text([&] { scoped->type(); }), gone("fluent 'Yard.g'"));
    // The parameter of boolean type is unaffected, because its own type is still held by the local
    // variable.
    EXPECT_EQ(flag->type(), boolean);
}

TEST_F(ParametricTest, InstancesCompareByNameAndTypeObject) {
    // These types are created directly and not requested from the factory, so the two local
    // handles are their only owners and the resets below destroy them at a known point.
    auto t = std::make_shared<UserTypeImpl>(env, "T", false);
    auto s = std::make_shared<UserTypeImpl>(env, "S", false);
    InstanceImpl a(mf, "a", t);
    InstanceImpl a_same(mf, "a", t);
    InstanceImpl a_other(mf, "a", s);
    InstanceImpl b(mf, "b", t);
    EXPECT_TRUE(a == a_same);
    EXPECT_FALSE(a == a_other);
    EXPECT_FALSE(a == b);
    t.reset();
    // Only the type of a is gone at this point. A vanished type does not equal a living one, so
    // the instances still differ.
    EXPECT_FALSE(a == a_other);
    s.reset();
    // Now both types are gone and nothing is left to tell them apart, so the names decide: a
    // equals a_other, while a and b still differ.
    EXPECT_TRUE(a == a_other);
    EXPECT_FALSE(a == b);
}

using ScopeTest = testing::ModelTest;

// Actions, fluents, constants and user types share one set of names within a scope. The name is
// checked before anything is stored, so a refused object appears in none of the tables.
TEST_F(ScopeTest, RedefinitionLeavesTheScopeUnchanged) {
    UserTypeImpl scope(env, "S", false);
    auto b = mf.make_boolean_type();
    scope.add_action(mf.make_action("x", {}, false, {}, {}, {}));
    // The first three additions clash with an object of another kind, the last with one of its own
    // kind. That last action has a different path and is a different object, but the scope looks
    // at the bare name.
    const std::vector<std::function<void()>> adds = {
        [&] { scope.add_fluent(mf.make_fluent("x", b, {}, {})); },
        [&] { scope.add_constant(mf.make_constant("x", b, {}, {}, {})); },
        [&] { scope.add_user_type(mf.make_user_type("x")); },
        [&] { scope.add_action(mf.make_action("x", {"S"}, false, {}, {}, {})); },
    };
    for (const auto& add : adds) {
        EXPECT_EQ(error_text(add), "RedefinitionError: Name 'x' already defined in this scope");
    }
    EXPECT_EQ(scope.actions().size(), 1u);
    EXPECT_TRUE(scope.fluents().empty());
    EXPECT_TRUE(scope.constants().empty());
    EXPECT_TRUE(scope.user_types().empty());
    EXPECT_TRUE(scope.has_name("x"));
    EXPECT_FALSE(scope.has_name("y"));
}

TEST_F(ScopeTest, SetTypesAreKeyedByElementAndNeverClashWithNames) {
    UserTypeImpl scope(env, "S", false);
    auto truck = mf.make_user_type("Truck");
    scope.add_user_type(truck);
    scope.add_set_type(mf.make_set_type(truck));
    // The question is put with the element type and not with the set type, since the element is
    // the key of the table.
    EXPECT_TRUE(scope.has_set_type(truck));
    EXPECT_EQ(error_text([&] { scope.add_set_type(mf.make_set_type(truck)); }),
              "RedefinitionError: Set type 'set(Truck)' already defined in this scope");
    auto unresolved = mf.make_unresolved_type("Truck");
    // The placeholder and the real type share the name Truck but are different elements, so both
    // sets fit in the scope side by side.
    scope.add_set_type(mf.make_set_type(unresolved));
    EXPECT_EQ(scope.set_types().size(), 2u);
    // A set over a non-user element has no key in this table.
    EXPECT_THROW(scope.add_set_type(mf.make_set_type(mf.make_boolean_type())), InternalError);
}

TEST_F(ScopeTest, ResolveOperationsReplaceOrAdd) {
    UserTypeImpl scope(env, "S", false);
    auto b = mf.make_boolean_type();
    auto f1 = mf.make_fluent("f", b, {"S"}, {});
    auto f2 = mf.make_fluent("f", mf.make_integer_type(), {"S"}, {});
    scope.add_fluent(f1);
    // Where add_fluent would refuse the repeated name, resolving replaces the fluent stored under
    // it.
    scope.resolve_fluent(f2);
    EXPECT_EQ(scope.fluents().at("f"), f2);
    // Nothing called g is stored yet, so resolving acts as an ordinary addition.
    scope.resolve_fluent(mf.make_fluent("g", b, {"S"}, {}));
    EXPECT_EQ(scope.fluents().size(), 2u);

    auto base = mf.make_user_type("B");
    auto other = mf.make_user_type("O");
    auto placeholder = mf.make_unresolved_type("B");
    scope.add_base_type(placeholder);
    // Repeating a base is harmless, unlike repeating a name in the scope, because the bases form a
    // set.
    scope.add_base_type(placeholder);
    EXPECT_EQ(scope.base_types().size(), 1u);
    // The type to be replaced, other, is not among the bases, so the placeholder must stay where
    // it is.
    scope.resolve_base_type(other, base);
    EXPECT_EQ(scope.base_types().count(placeholder), 1u);
    // Here the old base is present and is exchanged for the new one, which leaves the number of
    // bases at one.
    scope.resolve_base_type(placeholder, base);
    EXPECT_EQ(scope.base_types().size(), 1u);
    EXPECT_EQ(scope.base_types().count(base), 1u);
}

// The flag decides how far the search goes: false looks at the direct bases, true also follows the
// bases of bases. With A deriving from B and B from C, A derives from C only in the second sense.
// A type does not count as derived from itself, and derivation does not run backwards.
TEST_F(ScopeTest, DerivationFollowsBases) {
    auto a = mf.make_user_type("A");
    auto b = mf.make_user_type("B");
    auto c = mf.make_user_type("C");
    a->add_base_type(b);
    b->add_base_type(c);
    EXPECT_TRUE(a->is_derived_from(b, false));
    EXPECT_FALSE(a->is_derived_from(c, false));
    EXPECT_TRUE(a->is_derived_from(c, true));
    EXPECT_FALSE(a->is_derived_from(a, true));
    EXPECT_FALSE(c->is_derived_from(a, true));
}

// A type that derived from itself would hold itself through its bases and
// never be freed; a client building types call by call is refused the base
// that closes the loop, and the bases stay as they were.
TEST_F(ScopeTest, ABaseThatWouldMakeATypeDeriveFromItselfIsRefused) {
    auto a = mf.make_user_type("A");
    auto b = mf.make_user_type("B");
    auto c = mf.make_user_type("C");
    auto d = mf.make_user_type("D");
    a->add_base_type(b);
    b->add_base_type(c);
    a->add_base_type(d);
    b->add_base_type(d);  // two ways to one base are no loop
    auto placeholder = mf.make_unresolved_type("A");
    c->add_base_type(placeholder);  // a placeholder is not the type of its name
    struct Case {
        std::shared_ptr<UserTypeImpl> type;
        std::shared_ptr<UserTypeImpl> base;
        std::string error;
    };
    // The existing chains are A to B to C, A to D and B to D. Giving C the base A would close A to
    // B to C to A, and giving D the base B would close B to D to B. The message names the type and
    // the base that was offered, not the steps in between.
    const Case cases[] = {
        {a, a, "InvalidParameterError: The type 'A' derives from itself"},
        {b, a, "InvalidParameterError: The type 'B' derives from itself through its base type 'A'"},
        {c, a, "InvalidParameterError: The type 'C' derives from itself through its base type 'A'"},
        {d, b, "InvalidParameterError: The type 'D' derives from itself through its base type 'B'"},
    };
    for (const auto& x : cases) {
        SCOPED_TRACE(x.error);
        // The bases are copied, not referenced, so that the comparison at the end sees the state
        // from before the attempts.
        const auto before = x.type->base_types();
        EXPECT_EQ(error_text([&] { x.type->add_base_type(x.base); }), x.error);
        // Replacing a base has to be refused just as adding one is, and the old base must survive
        // the refusal. D has no bases to replace, so its case covers the addition alone.
        if (!before.empty()) {
            const auto old = *before.begin();
            EXPECT_EQ(error_text([&] { x.type->resolve_base_type(old, x.base); }), x.error);
        }
        EXPECT_EQ(x.type->base_types(), before);
    }
    EXPECT_FALSE(a->is_derived_from(a, true));
}

// A type declared inside itself would be walked for ever by the printer, the
// flattener and every scope query, and would keep itself alive: the inner
// type that closes the loop is refused and the scope stays as it was.
TEST_F(ScopeTest, AnInnerTypeThatWouldMakeATypeContainItselfIsRefused) {
    auto a = mf.make_user_type("A");
    auto b = mf.make_user_type("B");
    auto c = mf.make_user_type("C");
    auto d = mf.make_user_type("D");
    a->add_user_type(b);
    b->add_user_type(c);
    a->add_user_type(d);
    b->add_user_type(d);  // one type declared in two scopes is no loop
    struct Case {
        std::shared_ptr<UserTypeImpl> scope;
        std::shared_ptr<UserTypeImpl> inner;
        std::string error;
    };
    // A holds B and D, and B holds C and D. Putting A into C would close a loop through B, yet the
    // message mentions just the inner type that was offered. A type put into itself gets the
    // shorter text.
    const Case cases[] = {
        {a, a, "InvalidParameterError: The type 'A' contains itself"},
        {d, d, "InvalidParameterError: The type 'D' contains itself"},
        {b, a, "InvalidParameterError: The type 'B' contains itself through its inner type 'A'"},
        {c, a, "InvalidParameterError: The type 'C' contains itself through its inner type 'A'"},
        {d, b, "InvalidParameterError: The type 'D' contains itself through its inner type 'B'"},
    };
    for (const auto& x : cases) {
        SCOPED_TRACE(x.error);
        // A copy of the inner types is taken first, since the scope must hold exactly the same
        // ones after the refusal.
        const auto before = x.scope->user_types();
        EXPECT_EQ(error_text([&] { x.scope->add_user_type(x.inner); }), x.error);
        EXPECT_EQ(x.scope->user_types(), before);
    }
    // The refusals have left C usable: a type that closes no loop is accepted as usual.
    c->add_user_type(mf.make_user_type("E"));
    EXPECT_EQ(c->user_types().size(), 1u);
}

// A type declared inside a type it derives from, directly or through other
// bases, held that type through its bases while being held through its
// scope: the two kept each other alive for ever. Whatever the order in which
// the declaration, the bases and a reader's resolved base come, the
// derivation holds while the types live and both are freed with their last
// holder.
TEST_F(ScopeTest, ATypeDeclaredInsideItsBaseIsFreedWithIt) {
    // The loop of scope and base can be closed by either side. In the first and third order the
    // base arrives last, in the other two the declaration in the scope does.
    enum class Order { kScopeFirst, kBaseFirst, kResolvedBase, kResolvedScope };
    struct Case {
        const char* name;
        Order order;
        bool through_middle;
    };
    const Case cases[] = {
        {"scope, then base", Order::kScopeFirst, false},
        {"base, then scope", Order::kBaseFirst, false},
        {"a placeholder resolved to the enclosing type", Order::kResolvedBase, false},
        {"declared by resolution after the base", Order::kResolvedScope, false},
        {"through a middle base, scope first", Order::kScopeFirst, true},
        {"through a middle base, base first", Order::kBaseFirst, true},
        {"through a middle base resolved", Order::kResolvedBase, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Weak pointers outlive the inner block without holding anything, so they can tell
        // afterwards whether the types were destroyed.
        std::weak_ptr<UserTypeImpl> place_left, room_left, middle_left;
        {
            auto place = mf.make_user_type("Place");
            auto room = mf.make_user_type("Room");
            auto middle = mf.make_user_type("Middle");
            std::shared_ptr<UserTypeImpl> base = c.through_middle ? middle : place;
            // With the middle type the loop is longer: Place holds Room through its scope, Room
            // derives from Middle, and Middle derives from Place.
            if (c.through_middle) middle->add_base_type(place);
            // The placeholder carries the name of the base that the case uses, Place or Middle,
            // just as a base that is known by name alone would.
            auto placeholder = mf.make_unresolved_type(base->name());
            switch (c.order) {
                case Order::kScopeFirst:
                    place->add_user_type(room);
                    room->add_base_type(base);
                    break;
                case Order::kBaseFirst:
                    room->add_base_type(base);
                    place->add_user_type(room);
                    break;
                case Order::kResolvedBase:
                    room->add_base_type(placeholder);
                    place->add_user_type(room);
                    // The loop does not exist until this step: Room is already declared inside
                    // Place, and the placeholder now gives way to the real base.
                    room->resolve_base_type(placeholder, base);
                    break;
                case Order::kResolvedScope:
                    room->add_base_type(base);
                    // Place has no type called Room yet, so resolving declares it, and the
                    // declaration meets a base that is already set.
                    place->resolve_user_type(room);
                    break;
            }
            // Whatever the order, the outcome is the same: the real base is the one base left,
            // with no placeholder beside it.
            EXPECT_EQ(room->base_types(), UserTypeImpl::BaseTypeSet{base});
            EXPECT_TRUE(room->is_derived_from(base, false));
            EXPECT_TRUE(room->is_derived_from(place, true));
            EXPECT_EQ(place->user_types().at("Room"), room);
            // Held from outside, the inner type keeps its bases as before.
            room->add_base_type(base);
            EXPECT_EQ(room->base_types().size(), 1u);
            place_left = place;
            room_left = room;
            middle_left = middle;
        }
        // The block has dropped its handles. If Place and Room each held the other strongly,
        // neither count would reach zero and both types would still be alive here.
        EXPECT_TRUE(place_left.expired());
        EXPECT_TRUE(room_left.expired());
        EXPECT_TRUE(middle_left.expired());
    }
}

// A placeholder gives its bare name through name() but wraps it in reference_name(), so its
// printed form cannot be mistaken for that of the real type. Requests for the same name share one
// placeholder while it is held.
TEST_F(ScopeTest, UnresolvedTypeIsAFiniteEmptyScope) {
    auto u = mf.make_unresolved_type("T");
    EXPECT_EQ(u->reference_name(), "unresolved<T>");
    EXPECT_EQ(u->name(), "T");
    EXPECT_EQ(u->kind(), TypeBase::UNRESOLVED);
    EXPECT_TRUE(u->is_unresolved());
    EXPECT_FALSE(u->is_user_defined());
    EXPECT_TRUE(u->is_finite_domain());
    EXPECT_EQ(mf.make_unresolved_type("T"), u);
    // A user type with the placeholder's name is an object of its own kind; the placeholder is
    // neither turned into it nor in its way.
    auto t = mf.make_user_type("T");
    EXPECT_EQ(t->kind(), TypeBase::USER_DEFINED);
    EXPECT_EQ(t->reference_name(), "T");
}

TEST_F(ScopeTest, ExpressionsAreHeldOnceInCreationOrder) {
    ExpressionScope scope(env);
    Node* late = ef.make_integer_constant(7);
    Node* early = ef.make_boolean_constant(true);
    Node* later = ef.make_integer_constant(8);
    // The nodes are added out of order and one of them twice. The scope must still give back three
    // nodes, sorted by id.
    for (Node* n : {later, late, early, late}) scope.add_expression(n);
    std::vector<Node*> seen(scope.expressions().begin(), scope.expressions().end());
    ASSERT_EQ(seen.size(), 3u);
    // Ids are compared instead of fixed positions, so the check also holds for a node that existed
    // before this test asked for it.
    EXPECT_LT(seen[0]->id, seen[1]->id);
    EXPECT_LT(seen[1]->id, seen[2]->id);
}

// Queries on a scope also have to look into the types declared inside it. Outer itself stays empty
// apart from Inner, so a positive answer below comes from what was put into Inner.
TEST_F(ScopeTest, WholeScopeQueriesDescendIntoNestedTypes) {
    auto outer = mf.make_user_type("Outer");
    auto inner = mf.make_user_type("Inner");
    outer->add_user_type(inner);
    auto t = mf.make_user_type("T");
    auto x = std::make_shared<ParameterImpl>("x", t);
    inner->add_fluent(mf.make_fluent("f", mf.make_boolean_type(), {"Outer", "Inner"}, {x}));
    // With true the nested types are left out, and Outer alone has nothing with parameters. With
    // false the search reaches the fluent f in Inner, whose parameter x makes the scope not
    // ground.
    EXPECT_TRUE(outer->is_ground(true));
    EXPECT_FALSE(outer->is_ground(false));
    EXPECT_FALSE(outer->has_sets());
    auto set_of_t = mf.make_set_type(t);
    // A constant whose type is a set is enough for has_sets, even though the constant has no
    // values.
    inner->add_constant(mf.make_constant("s", set_of_t, {"Outer", "Inner"}, {}, {}));
    EXPECT_TRUE(outer->has_sets());
    EXPECT_FALSE(outer->has_processes());
    // The third argument marks the action as a process; the other tests pass false there.
    inner->add_action(mf.make_action("p", {"Outer", "Inner"}, true, {}, {}, {}));
    EXPECT_TRUE(outer->has_processes());
    // The action has no parameters and no expressions, so the remaining queries find nothing at
    // either level.
    EXPECT_FALSE(outer->has_temporal_uncertainty());
    EXPECT_FALSE(outer->has_intermediate_effects());
    EXPECT_FALSE(outer->has_forall());
    EXPECT_FALSE(outer->has_continuous_change());
}

}  // namespace
}  // namespace velko::model
