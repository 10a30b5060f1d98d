// kvx_LinkList<T>: a doubly linked list with one built-in cursor.
//
// Holds the variable bindings of a PDU and, in the sub-agent, lists of
// access objects. T is a pointer type in every use; the list never deletes
// what the values point to, that is the owner's job. The usual way to empty
// a list whose values the owner deletes:
//
//   list.reset();
//   while (list.hasNext()) { delete list.next(); list.removeCurrent(); }
//
// The cursor starts at the head, which means "before the first node"; next()
// moves it on. removeCurrent() steps the cursor back to the previous node,
// so next() continues with the node that followed the removed one.
//
// Failures raise (non-continuable, no parameter):
//   0xC1980000  a node could not be allocated;
//   0xC1980001  next() at the end, removeCurrent() at the head, getAt() out
//               of range.
//
// The head node is embedded, so a list is neither copied nor moved. Not safe
// for concurrent use.
#pragma once

#include <new>

#include "kvx/platform/status_exception.h"
#include "kvx/snmp/recycled.h"
#include "kvx/snmp/status.h"

template <typename T>
class kvx_LinkList : public kvx::snmp::Recycled {
public:
  kvx_LinkList() : tail_(&head_), cursor_(&head_), count_(0) {}
  ~kvx_LinkList() {
    Node* node = head_.next;
    while (node) {
      Node* following = node->next;
      delete node;
      node = following;
    }
  }
  kvx_LinkList(const kvx_LinkList&) = delete;
  kvx_LinkList& operator=(const kvx_LinkList&) = delete;

  void append(const T& value) {
    Node* node = new (std::nothrow) Node(tail_, nullptr, value);
    if (!node) kvx::raiseFatal(kvx::status::list::kNodeAllocationFailed);
    tail_->next = node;
    tail_ = node;
    ++count_;
  }

  void reset() { cursor_ = &head_; }
  bool hasNext() const { return cursor_->next != nullptr; }

  T& next() {
    if (!cursor_->next) kvx::raiseFatal(kvx::status::list::kOutOfRange);
    cursor_ = cursor_->next;
    return cursor_->value;
  }

  void removeCurrent() {
    if (cursor_ == &head_) kvx::raiseFatal(kvx::status::list::kOutOfRange);
    Node* node = cursor_;
    node->prev->next = node->next;
    if (node->next) node->next->prev = node->prev;
    if (tail_ == node) tail_ = node->prev;
    cursor_ = node->prev;
    delete node;
    --count_;
  }

  T& getAt(int index) {
    if (index < 0 || index >= count_) kvx::raiseFatal(kvx::status::list::kOutOfRange);
    Node* node = head_.next;
    while (index-- > 0) node = node->next;
    return node->value;
  }

  int getCount() const { return count_; }

  // Calls visit(value) for each value in order without moving the cursor,
  // for readers that must leave the list as they found it.
  template <typename Visitor>
  void forEach(Visitor&& visit) const {
    for (const Node* node = head_.next; node; node = node->next) visit(node->value);
  }

  // For tests of the list's own invariants.
  bool tailIsHead() const { return tail_ == &head_; }

private:
  struct Node : kvx::snmp::Recycled {
    Node(Node* p, Node* n, const T& v) : prev(p), next(n), value(v) {}
    Node* prev;
    Node* next;
    T value;
  };

  Node head_{nullptr, nullptr, T()};
  Node* tail_;
  Node* cursor_;
  int count_;
};
