// The record list: append order, removal at either end and in the middle,
// clearing, and the pass direction of the successor.
#include <gtest/gtest.h>

#include "spine/record_list.h"

namespace {
// Each test builds a list of int records, changes it through appendRecord, removeRecord or
// clearList, and then checks the head, tail, links and count directly. Reading a node as an int is
// valid only because every record here is appended from an int. A list is finished with
// deleteRecordList, which also nulls the caller's pointer.
int valueOf(const RecordNode* n) { return *static_cast<const int*>(n->data); }

RecordList* listOf(std::initializer_list<int> values) {
    RecordList* list = newRecordList();
    for (int v : values) appendRecord(*list, sizeof v, &v);
    return list;
}
}  // namespace

TEST(RecordList, AppendKeepsOrderAndCopies) {
    RecordList* list = newRecordList();
    int v = 7;
    appendRecord(*list, sizeof v, &v);
    // Reusing v proves the copy: had the node kept the address, the head would read 8 too.
    v = 8;
    appendRecord(*list, sizeof v, &v);
    ASSERT_EQ(list->count, 2);
    EXPECT_EQ(valueOf(list->head), 7);
    EXPECT_EQ(valueOf(list->tail), 8);
    EXPECT_EQ(list->head->next, list->tail);
    EXPECT_EQ(list->tail->prev, list->head);
    deleteRecordList(list);
    EXPECT_EQ(list, nullptr);
}

TEST(RecordList, RemovingTailHeadAndMiddle) {
    RecordList* list = listOf({1, 2, 3});
    EXPECT_EQ(removeRecord(*list, list->tail), nullptr);
    EXPECT_EQ(valueOf(list->tail), 2);
    EXPECT_EQ(list->count, 2);
    RecordNode* after = removeRecord(*list, list->head);
    EXPECT_EQ(valueOf(after), 2);
    EXPECT_EQ(list->head, list->tail);
    removeRecord(*list, list->head);
    EXPECT_EQ(list->head, nullptr);
    EXPECT_EQ(list->tail, nullptr);
    EXPECT_EQ(list->count, 0);
    deleteRecordList(list);

    list = listOf({1, 2, 3});
    after = removeRecord(*list, list->head->next);
    EXPECT_EQ(valueOf(after), 3);
    EXPECT_EQ(list->head->next, list->tail);
    EXPECT_EQ(list->tail->prev, list->head);
    deleteRecordList(list);
}

TEST(RecordList, ClearKeepsDirectionAndNullsCursor) {
    RecordList* list = listOf({1, 2});
    list->forward = false;
    // The cursor rests on the node that clearList is about to remove, so a cursor left as it was
    // would dangle.
    list->cursor = list->head;
    EXPECT_EQ(removeRecord(*list, list->tail), list->head);  // backwards successor
    clearList(*list);
    EXPECT_EQ(list->cursor, nullptr);
    EXPECT_EQ(list->count, 0);
    EXPECT_FALSE(list->forward);
    deleteRecordList(list);
}
