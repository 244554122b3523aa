#pragma once

#include <QString>
#include <QtGlobal>
#include <memory>

// A growable list of signed 32-bit integers (the IDs a full upload has already sent).
class TIntegerList
{
public:
    static constexpr qint32 MaxListSize = 0x7FFFFFF;

    TIntegerList() = default;
    virtual ~TIntegerList();
    TIntegerList(const TIntegerList &) = delete;
    TIntegerList &operator=(const TIntegerList &) = delete;

    qint32 Add(qint32 value);
    qint32 IndexOf(qint32 value) const;
    void SetCapacity(qint32 newCapacity);
    void SetCount(qint32 newCount);
    void Clear();

    qint32 Count() const { return FCount; }
    qint32 Capacity() const { return FCapacity; }
    qint32 operator[](qint32 index) const { return FItems[index]; }

protected:
    virtual void GrowCapacity();
    // Raises EListError with the message; the value is not part of it.
    [[noreturn]] virtual void RaiseListError(const QString &message, qint32 value);

private:
    std::unique_ptr<qint32[]> FItems;
    qint32 FCount = 0;
    qint32 FCapacity = 0;
};
