#include "controls/ResizeLayout.h"

#include <QList>

#include "controls/ControlId.h"

namespace {

// The parent's size that the ratios are taken from. For a top-level window this is the
// size without the window manager's frame: Qt learns the frame only after the window is
// decorated, so a frame size taken at Init could differ from one taken later and shift
// every far edge by the frame's width.
QSize ParentSize(const QWidget* parent) { return parent->size(); }

// New near and far edges on one axis for the rectangle edges (near, far).
void MoveEdges(uint32_t flags, int near, int far, int size, int size0, double ratio, int& newNear,
               int& newFar) {
    const int extent = far - near;
    if (flags & ResizeLayout::KEEP_NEAR)
        newNear = near;
    else if ((flags & ResizeLayout::KEEP_SIZE) && (flags & ResizeLayout::FOLLOW_FAR))
        newNear = near + (size - size0);
    else
        newNear = static_cast<int>(near * ratio);

    if (flags & ResizeLayout::FOLLOW_FAR)
        newFar = far + (size - size0);
    else if (flags & ResizeLayout::KEEP_SIZE)
        newFar = newNear + extent;
    else
        newFar = newNear + static_cast<int>(extent * ratio);
}

}  // namespace

void ResizeLayout::Init(QWidget* parent) {
    m_parent = parent;
    m_items.clear();
    if (!parent) return;
    m_reference = ParentSize(parent);
    // Top of the z-order first: Qt keeps the children from the bottom upwards.
    const QObjectList& children = parent->children();
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        auto* child = qobject_cast<QWidget*>(*it);
        if (!child || child->isWindow()) continue;
        const QRect g = child->geometry();
        m_items.push_back({g.x(), g.y(), g.x() + g.width(), g.y() + g.height(), child, 0, 0});
    }
}

bool ResizeLayout::SetItemWindow(QWidget* child, uint32_t hFlags, uint32_t vFlags) {
    if (!child) return false;
    for (Item& item : m_items) {
        if (item.window == child) {
            item.hFlags = hFlags;
            item.vFlags = vFlags;
            return true;
        }
    }
    return false;
}

bool ResizeLayout::ReplaceWindow(QWidget* child, QWidget* replacement) {
    if (!child || !replacement) return false;
    for (Item& item : m_items) {
        if (item.window == child) {
            item.window = replacement;
            return true;
        }
    }
    return false;
}

bool ResizeLayout::SetItem(int controlId, uint32_t hFlags, uint32_t vFlags) {
    return SetItemWindow(GetDlgItem(m_parent, controlId), hFlags, vFlags);
}

void ResizeLayout::SetAll(uint32_t hFlags, uint32_t vFlags) {
    for (Item& item : m_items) {
        item.hFlags = hFlags;
        item.vFlags = vFlags;
    }
}

void ResizeLayout::Apply() {
    if (!m_parent || m_reference.width() <= 0 || m_reference.height() <= 0) return;
    const QSize now = ParentSize(m_parent);
    const int W = now.width(), H = now.height();
    const int W0 = m_reference.width(), H0 = m_reference.height();
    const double rx = static_cast<double>(W) / W0;
    const double ry = static_cast<double>(H) / H0;
    for (const Item& item : m_items) {
        if (!item.window) continue;  // destroyed since Init
        int L, R, T, B;
        MoveEdges(item.hFlags, item.left, item.right, W, W0, rx, L, R);
        MoveEdges(item.vFlags, item.top, item.bottom, H, H0, ry, T, B);
        item.window->setGeometry(L, T, std::max(0, R - L), std::max(0, B - T));
    }
}
