/*
 * Checks the transaction store by running short scripts of steps against it and against a plain
 * map that serves as the model. After each step expectInStep() derives the expected views from the
 * model and compares them with the store's: order, pending ones, lookup by id and JSON texts. At
 * the end of a script the order and the pending ids are also compared with lists written by hand.
 * A separate test covers ids the store does not hold.
 */
#include "core/storage/transaction_store.h"

#include "vn_json/vn_json_impl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace vn_vedavodo;
using vn_json::Json;

namespace {

// One step on the store: a transaction put in (replace) or a clear (as a reload does).
struct Step {
    enum Kind { put, clear };
    Kind kind;
    const char* id = "";
    const char* time = "";
    bool finished = false;
    std::int64_t price = 100;
};

// Builds a put step, pending unless told otherwise. The price is there so that two versions of one
// id can differ in their JSON text.
Step put(const char* id, const char* time, bool finished = false, std::int64_t price = 100) {
    return Step{Step::put, id, time, finished, price};
}
const Step clear{Step::clear};

Transaction transactionOf(const Step& step) {
    Json json{
        {"transactionId", step.id},
        {"timeCreated", step.time},
        {"startRequest", {{"id", step.id}, {"terminalId", "T1"}, {"price", step.price}, {"type", "payment"}}},
        {"terminal",
         {{"terminalId", "T1"}, {"com", "LAN"}, {"ip", "192.0.2.1"}, {"port", 1}, {"kasseNr", 1}}},
        {"cashGuardDevice", nullptr}};
    // A result is what ends a transaction; without this object it counts as pending.
    if (step.finished)
        json["finalStatusResponse"] = {{"status", "success"}, {"transactionId", 1}};
    return Transaction(json);
}

QStringList idsOf(const QList<Transaction>& transactions) {
    QStringList ids;
    for (const Transaction& t : transactions)
        ids << t.transactionId;
    return ids;
}

// Every view of `store` against what was put in since the last clear: the same transactions by
// id, newest first, the pending ones, and a JSON text that is the transaction's as it is now.
// It reads the texts, as each save does, so a text kept from before a change shows at the next.
void expectInStep(const TransactionStore& store, const std::map<QString, Transaction>& model) {
    QList<Transaction> expected;
    for (const auto& [id, transaction] : model)
        expected << transaction;
    // The map yields its entries by id, so they have to be sorted into the store's order first.
    // Entries of equal time need a fixed order too, as std::sort does not keep the order it was
    // given.
    std::sort(expected.begin(), expected.end(), &Transaction::newerFirst);
    QList<Transaction> expectedPending;
    std::copy_if(expected.begin(), expected.end(), std::back_inserter(expectedPending),
                 [](const Transaction& t) { return t.isPending(); });

    EXPECT_EQ(store.size(), expected.size());
    EXPECT_EQ(idsOf(store.newestFirst()), idsOf(expected));
    EXPECT_EQ(idsOf(store.pending()), idsOf(expectedPending));
    // With nothing pending, newest() has to return a transaction with an empty id, which is what
    // the empty QString stands for.
    EXPECT_EQ(store.newest([](const Transaction& t) { return t.isPending(); }).transactionId,
              expectedPending.isEmpty() ? QString() : expectedPending.first().transactionId);
    std::vector<std::string> texts;
    for (const Transaction& t : expected) {
        texts.push_back(vn_json::dumpJson(t.toJson()));
        const Transaction* found = store.find(t.transactionId);
        // ASSERT_NE leaves this function on a null pointer, so the next line does not dereference
        // it.
        ASSERT_NE(found, nullptr) << t.transactionId.toStdString();
        EXPECT_EQ(vn_json::dumpJson(found->toJson()), texts.back());
    }
    // Compares the order as well as the content: the texts have to come newest first, like the
    // list.
    EXPECT_EQ(store.jsonTexts(), texts);
}

TEST(TransactionStore, everyViewFollowsEachChange) {
    // The times are chosen so that leftovers show. In the last case the pending "a" of 10:00 is
    // cleared and a finished "a" of 08:00 put in after "c" of 09:00; an entry surviving the clear
    // would stand before "c" or among the pending.
    const struct {
        const char* name;
        std::vector<Step> steps;
        QStringList newestFirst;
        QStringList pending;
    } cases[] = {
        {"newest first, equal times by id",
         {put("a", "2026-03-01T10:00:00.000"), put("c", "2026-03-01T10:01:00.000"),
          put("b", "2026-03-01T10:01:00.000")},
         {"b", "c", "a"},
         {"b", "c", "a"}},
        {"a changed timeCreated re-sorts, leaving no trace at the old place",
         {put("a", "2026-03-01T10:00:00.000"), put("b", "2026-03-01T10:01:00.000"),
          put("a", "2026-03-01T10:05:00.000")},
         {"a", "b"},
         {"a", "b"}},
        {"a finished transaction leaves the pending ones",
         {put("a", "2026-03-01T10:00:00.000"), put("b", "2026-03-01T10:01:00.000"),
          put("b", "2026-03-01T10:01:00.000", true)},
         {"b", "a"},
         {"a"}},
        {"a pending one put in again after its end is pending again",
         {put("a", "2026-03-01T10:00:00.000", true), put("a", "2026-03-01T10:00:00.000")},
         {"a"},
         {"a"}},
        {"a replaced transaction gets a new JSON text",
         {put("a", "2026-03-01T10:00:00.000", false, 100), put("a", "2026-03-01T10:00:00.000", true, 250)},
         {"a"},
         {}},
        {"clear empties every view",
         {put("a", "2026-03-01T10:00:00.000"), put("b", "2026-03-01T10:01:00.000", true), clear},
         {},
         {}},
        {"after a clear the store fills again from nothing",
         {put("a", "2026-03-01T10:00:00.000"), clear, put("c", "2026-03-01T09:00:00.000"),
          put("a", "2026-03-01T08:00:00.000", true)},
         {"c", "a"},
         {"c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TransactionStore store;
        std::map<QString, Transaction> model;
        for (const Step& step : c.steps) {
            switch (step.kind) {
            case Step::put: {
                const Transaction transaction = transactionOf(step);
                store.replace(transaction);
                // Assigning by id overwrites an earlier version, so the model holds one
                // transaction per id, just as the store should after replace().
                model[transaction.transactionId] = transaction;
                break;
            }
            case Step::clear:
                store.clear();
                model.clear();
                break;
            }
            // Checked after each step and not just at the end, so that a view gone wrong in
            // between is caught even if a later step would hide it.
            expectInStep(store, model);
        }
        // The model sorts and filters with Transaction's own newerFirst and isPending, so a
        // mistake in those could go unnoticed there. These lists do not depend on them.
        EXPECT_EQ(idsOf(store.newestFirst()), c.newestFirst);
        EXPECT_EQ(idsOf(store.pending()), c.pending);
        EXPECT_EQ(store.isEmpty(), c.newestFirst.isEmpty());
    }
}

TEST(TransactionStore, anUnknownIdIsNotFound) {
    TransactionStore store;
    store.replace(transactionOf(put("a", "2026-03-01T10:00:00.000")));
    EXPECT_EQ(store.find(QStringLiteral("b")), nullptr);
    // Without a fallback, value() answers an unknown id with an invalid transaction, where find()
    // gives a null pointer.
    EXPECT_FALSE(store.value(QStringLiteral("b")).valid());
    // The fallback is never put into the store. It is returned for the missing "b" and ignored for
    // "a", which the store holds.
    const Transaction fallback = transactionOf(put("x", "2026-03-01T11:00:00.000"));
    EXPECT_EQ(store.value(QStringLiteral("b"), fallback).transactionId, QStringLiteral("x"));
    EXPECT_EQ(store.value(QStringLiteral("a"), fallback).transactionId, QStringLiteral("a"));
}

} // namespace
