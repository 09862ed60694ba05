// RecordList: the generic doubly linked list of owned byte records. It holds
// the live actors, the stage's spawn schedule, the novel script and the
// replay records. Nodes and their data come from KitAlloc.
#pragma once

#include <cstdint>

struct RecordNode {
    void* data;    // `size` bytes owned by the node
    int32_t size;
    RecordNode* next;
    RecordNode* prev;
};

struct RecordList {
    RecordNode* head;
    RecordNode* tail;
    RecordNode* cursor;  // the node a running pass is visiting
    bool forward;        // direction of a pass; passes set it to true
    int32_t count;
};

// A new empty list (forward set), allocated with KitAlloc.
RecordList* newRecordList();
// Clears the list and frees it; null is accepted. Sets the pointer to null.
void deleteRecordList(RecordList*& list);

// Appends a node holding a copy of the bytes.
void appendRecord(RecordList& list, int32_t size, const void* bytes);
// Frees every node and its data; head, tail and cursor become null, count 0;
// `forward` is left as it is.
void clearList(RecordList& list);
// Unlinks one node and frees it with its data. Returns the node that follows
// it in the list's pass direction (next when forward, else prev).
RecordNode* removeRecord(RecordList& list, RecordNode* node);
