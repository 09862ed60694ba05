// The generic record list.
#include "spine/record_list.h"

#include <cstring>

#include "kit/kit.h"

// Keeps a doubly linked list in which a node and its bytes are two separate allocations, so
// clearing and removing free the data before the node that points to it. Removing a record leaves
// the cursor as it was, so a pass that removes the node it is visiting must move the cursor on to
// the returned successor itself.
RecordList* newRecordList() {
    auto* list = static_cast<RecordList*>(KitAlloc(sizeof(RecordList)));
    list->head = list->tail = list->cursor = nullptr;
    list->forward = true;
    list->count = 0;
    return list;
}

void deleteRecordList(RecordList*& list) {
    if (!list) return;
    clearList(*list);
    KitFree(list);
    list = nullptr;
}

void appendRecord(RecordList& list, int32_t size, const void* bytes) {
    auto* node = static_cast<RecordNode*>(KitAlloc(sizeof(RecordNode)));
    // A size of zero or less still gets a one-byte block, while node->size keeps the number as
    // passed.
    node->data = KitAlloc(size > 0 ? static_cast<size_t>(size) : 1);
    if (size > 0) std::memcpy(node->data, bytes, static_cast<size_t>(size));
    node->size = size;
    node->next = nullptr;
    node->prev = list.tail;
    if (list.tail) {
        list.tail->next = node;
    } else {
        list.head = node;
    }
    list.tail = node;
    list.count += 1;
}

void clearList(RecordList& list) {
    RecordNode* node = list.head;
    while (node) {
        RecordNode* next = node->next;
        KitFree(node->data);
        KitFree(node);
        node = next;
    }
    list.head = list.tail = list.cursor = nullptr;
    list.count = 0;
}

RecordNode* removeRecord(RecordList& list, RecordNode* node) {
    // Taken before the node is freed, since its links cannot be read afterwards.
    RecordNode* successor = list.forward ? node->next : node->prev;
    if (node->prev) {
        node->prev->next = node->next;
    } else {
        list.head = node->next;
    }
    if (node->next) {
        node->next->prev = node->prev;
    } else {
        list.tail = node->prev;
    }
    KitFree(node->data);
    KitFree(node);
    list.count -= 1;
    return successor;
}
