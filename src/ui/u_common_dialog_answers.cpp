/*
 * Holds the prepared answers and the record of shown messages in one static state: tests append
 * answers, the dialogs take them oldest first and add what they showed.
 */
#include "ui/u_common_dialog_answers.h"

namespace {

struct TAnswerState
{
    QList<TMessageButton> EditMessage;
    QList<QMessageBox::StandardButton> PlatformBox;
    QList<TShownMessage> Shown;
};

TAnswerState &State()
{
    static TAnswerState state;
    return state;
}

// An empty queue gives nullopt, which tells the dialog to run for real; otherwise the answer is
// removed, so it serves one dialog.
template <typename T> std::optional<T> TakeFirst(QList<T> &queue)
{
    if (queue.isEmpty())
        return std::nullopt;
    return queue.takeFirst();
}

} // namespace

void TDialogAnswers::QueueEditMessage(TMessageButton answer)
{
    State().EditMessage.append(answer);
}

void TDialogAnswers::QueuePlatformBox(QMessageBox::StandardButton answer)
{
    State().PlatformBox.append(answer);
}

void TDialogAnswers::Clear()
{
    // Assigning over the static object keeps references from Shown() valid; they then see an empty
    // list.
    State() = TAnswerState();
}

const QList<TShownMessage> &TDialogAnswers::Shown()
{
    return State().Shown;
}

std::optional<TMessageButton> TDialogAnswers::TakeEditMessage()
{
    return TakeFirst(State().EditMessage);
}

std::optional<QMessageBox::StandardButton> TDialogAnswers::TakePlatformBox()
{
    return TakeFirst(State().PlatformBox);
}

void TDialogAnswers::Record(const TShownMessage &shown)
{
    State().Shown.append(shown);
}
