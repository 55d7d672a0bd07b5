#pragma once

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <cstdint>
#include <vector>

// Keeps the children of a resizable window placed when the window changes size. Each
// edge of a child stays where it was, keeps its distance from the parent's far edge, or
// moves in proportion to the parent's size, per axis:
//   KEEP_SIZE  (1) the child keeps its width / height
//   KEEP_NEAR  (2) the left / top edge stays where it was
//   FOLLOW_FAR (4) the right / bottom edge keeps its distance from the parent's far edge
//   0              both edges move in proportion to the parent's size
// Init records the children once; SetAll, then SetItem / SetItemWindow mark them (a later
// call overrides an earlier one); Apply moves them at every size change. UI thread only.
class ResizeLayout {
public:
    enum : uint32_t { KEEP_SIZE = 1, KEEP_NEAR = 2, FOLLOW_FAR = 4 };

    ResizeLayout() = default;
    ResizeLayout(const ResizeLayout&) = delete;
    ResizeLayout& operator=(const ResizeLayout&) = delete;

    void Init(QWidget* parent);
    bool SetItemWindow(QWidget* child, uint32_t hFlags, uint32_t vFlags);
    // `replacement` takes the place of `child`: its rectangle at the reference size and
    // its flags; false when `child` is not laid out here.
    bool ReplaceWindow(QWidget* child, QWidget* replacement);
    bool SetItem(int controlId, uint32_t hFlags, uint32_t vFlags);
    void SetAll(uint32_t hFlags, uint32_t vFlags);
    void Apply();

    int Count() const { return static_cast<int>(m_items.size()); }

private:
    struct Item {
        int left, top, right, bottom;
        QPointer<QWidget> window;
        uint32_t hFlags = 0;
        uint32_t vFlags = 0;
    };

    std::vector<Item> m_items;
    QPointer<QWidget> m_parent;
    QSize m_reference;
};
