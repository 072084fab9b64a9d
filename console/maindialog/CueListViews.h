#pragma once
// The cue list and its header as the main dialog holds them: both are made over their slots'
// placeholders, are refreshed by the dialog's display refresh and go with the dialog's windows
// (the dialog forgets them first).
class CQZNXCueHeader;
class CQZNXCueView;
class CueListOwner;
class wxWindow;

class CueListViews {
public:
    // Makes the header over headerId and the list over listId, children of parent with owner as
    // their owner; false (and no views) when either cannot be made.
    bool Create(wxWindow* parent, unsigned headerId, unsigned listId, CueListOwner& owner);
    CQZNXCueHeader* Header() const { return m_header; }
    CQZNXCueView* List() const { return m_list; }
    // The display refresh of a reason (DisplayRefreshReason): the placeholder picture while
    // playback is suspended, the rows after a tick; the header when the transport asked for it.
    // Called inside the transport's guard.
    void Refresh(int reason);
    void Forget();

private:
    CQZNXCueHeader* m_header = nullptr;
    CQZNXCueView* m_list = nullptr;
};
