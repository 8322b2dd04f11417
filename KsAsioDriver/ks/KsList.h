#pragma once

#include <windows.h>

#include <new>

// A doubly linked list of item pointers. It never deletes its items: whoever
// owns the list says whether they are owned. Its own nodes are freed when
// they are taken off and when the list ends.
template <typename T>
class CKsList
{
public:
    struct Node
    {
        Node* next;
        Node* previous;
        T* item;
    };

    CKsList() = default;
    ~CKsList()
    {
        while (m_head != nullptr)
            RemoveHead();
    }

    CKsList(const CKsList&) = delete;
    CKsList& operator=(const CKsList&) = delete;

    // The new node, or null when it cannot be allocated (the list is unchanged).
    Node* AddTail(T* item)
    {
        Node* node = new (std::nothrow) Node{nullptr, m_tail, item};
        if (node == nullptr)
            return nullptr;
        if (m_tail != nullptr)
            m_tail->next = node;
        else
            m_head = node;
        m_tail = node;
        ++m_count;
        return node;
    }

    // The head's item, or null for an empty list.
    T* RemoveHead()
    {
        if (m_head == nullptr)
            return nullptr;
        Node* node = m_head;
        T* item = node->item;
        Remove(node);
        return item;
    }

    // Unlinks a node of this list and frees it; the item stays alive.
    void Remove(Node* node)
    {
        if (node->previous != nullptr)
            node->previous->next = node->next;
        else
            m_head = node->next;
        if (node->next != nullptr)
            node->next->previous = node->previous;
        else
            m_tail = node->previous;
        delete node;
        --m_count;
    }

    Node* Head() const { return m_head; }
    ULONG Count() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }

    // Walks the items from head to tail.
    class Iterator
    {
    public:
        explicit Iterator(Node* node) : m_node(node) {}
        T* operator*() const { return m_node->item; }
        Iterator& operator++()
        {
            m_node = m_node->next;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return m_node != other.m_node; }

    private:
        Node* m_node;
    };

    Iterator begin() const { return Iterator(m_head); }
    Iterator end() const { return Iterator(nullptr); }

private:
    Node* m_head = nullptr;
    Node* m_tail = nullptr;
    ULONG m_count = 0;
};
