// Planted: another folder may use the same file-local names.
namespace {

struct Rig {
    int rows = 2;
};

int rule(int x) {
    return x;
}

} // namespace
