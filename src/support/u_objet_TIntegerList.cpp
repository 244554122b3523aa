/*
 * Integers sit in one owned array of FCapacity slots, the first FCount of them in use. Add,
 * SetCount and Clear all change the array's size through SetCapacity, which holds the bounds check
 * and the copy, so FCount never exceeds FCapacity.
 */
#include "support/u_objet_TIntegerList.h"

#include "support/u_exceptions.h"

#include <algorithm>

TIntegerList::~TIntegerList()
{
    Clear();
}

qint32 TIntegerList::Add(qint32 value)
{
    if (FCount == FCapacity)
        GrowCapacity();
    FItems[FCount] = value;
    return FCount++;
}

qint32 TIntegerList::IndexOf(qint32 value) const
{
    for (qint32 i = 0; i < FCount; ++i)
        if (FItems[i] == value)
            return i;
    return -1;
}

void TIntegerList::SetCapacity(qint32 newCapacity)
{
    // Refusing a capacity below FCount keeps the copy below inside the new array; Clear therefore
    // drops the count first.
    if (newCapacity < FCount || newCapacity > MaxListSize)
        RaiseListError(QStringLiteral("Erreur de capacite !"), newCapacity);
    if (newCapacity == FCapacity)
        return;
    std::unique_ptr<qint32[]> items;
    if (newCapacity > 0) {
        items = std::make_unique<qint32[]>(size_t(newCapacity));
        std::copy_n(FItems.get(), FCount, items.get());
    }
    FItems = std::move(items);
    FCapacity = newCapacity;
}

void TIntegerList::SetCount(qint32 newCount)
{
    if (newCount < 0 || newCount > MaxListSize)
        RaiseListError(QStringLiteral("Erreur de Count"), newCount);
    if (newCount > FCapacity)
        SetCapacity(newCount);
    // Slots past the old count may hold values from before a shrink, so they are zeroed.
    if (newCount > FCount)
        std::fill(FItems.get() + FCount, FItems.get() + newCount, 0);
    FCount = newCount;
}

void TIntegerList::Clear()
{
    SetCount(0);
    SetCapacity(0);
}

void TIntegerList::GrowCapacity()
{
    // From empty the capacity runs 4, 8, 12, 28, 44, 60, 76, 95.
    const qint32 increase = FCapacity > 64 ? FCapacity / 4 : (FCapacity > 8 ? 16 : 4);
    SetCapacity(FCapacity + increase);
}

void TIntegerList::RaiseListError(const QString &message, qint32 value)
{
    Q_UNUSED(value);
    throw EListError(message);
}
