#pragma once

namespace rh {

// Scenes by index. A load asked for during a frame happens at the end of that frame.
class SceneManager {
public:
    void LoadScene(int index) { pending_ = index; }
    int ActiveSceneIndex() const { return active_; }
    bool HasPendingLoad() const { return pending_ >= 0; }
    int TakePendingLoad() {
        int p = pending_;
        pending_ = -1;
        return p;
    }
    void SetActive(int index) { active_ = index; }
    int LoadCount() const { return loads_; }
    void CountLoad() { ++loads_; }

private:
    int active_ = -1;
    int pending_ = -1;
    int loads_ = 0;
};

}  // namespace rh
