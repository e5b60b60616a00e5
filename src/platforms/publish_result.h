#pragma once

namespace platforms {

// What a page script can tell of an item once its steps ran; the publish job prints a line for each kind.
class PublishResult {
  public:
    enum class Kind {
        Published,
        SavedAsDraft,  // the back-office refused to publish; the item waits there as a draft
        Unconfirmed,   // the steps ran but the page gave no sign that the item went out
    };

    // Most back-offices show nothing after the last click: a script that ran every step gives true.
    PublishResult(bool ran) : kind_(ran ? Kind::Published : Kind::Unconfirmed) {}
    PublishResult(Kind kind) : kind_(kind) {}

    Kind kind() const { return kind_; }
    bool operator==(const PublishResult& other) const = default;

  private:
    Kind kind_;
};

}  // namespace platforms
