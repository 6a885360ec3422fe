// A 5,000-node tree whose root moves every frame, with every leaf's world position read once a
// frame: the nodes' lazy cache (each node recomputed at most once after the root's change) against
// the obvious alternative of composing the whole parent chain at every read.
//
// The tree: a root and 250 chains of 9 nodes below it with 11 leaves under each chain's end (5,001
// nodes, 2,750 of them leaves at depth 10), each node slightly turned and moved.

#include "scene/Node.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

struct Tree {
    Tree()
    {
        root = Node::Allocate();
        all.push_back(root);
        for (int chain = 0; chain < 250; ++chain) {
            Node* parent = root;
            for (int depth = 0; depth < 9; ++depth) {
                parent = Add(parent, chain * 9 + depth);
            }
            for (int leaf = 0; leaf < 11; ++leaf)
                leaves.push_back(Add(parent, 3000 + chain * 11 + leaf));
        }
    }
    Node* Add(Node* parent, int seed)
    {
        Ptr<Node> node = Node::Allocate();
        const float angle = 0.01f * float(seed % 37);
        node->mLocal = Transform(Quaternion(0.0f, std::sin(angle), 0.0f, std::cos(angle)),
                                 Vector3(1.0f, 0.1f * float(seed % 5), 0.5f));
        node->AttachTo(parent, false);
        all.push_back(node);
        return node;
    }
    void MoveRoot(int frame)
    {
        root->mLocal.mTrans = Vector3(float(frame % 100), 0.0f, 0.0f);
        root->Invalidate();
    }

    Ptr<Node> root;
    std::vector<Ptr<Node>> all;
    std::vector<Node*> leaves;
};

// The world transform of a node composed from the root down, with no cache.
Transform ChainWorld(const Node* node)
{
    const Node* chain[64];
    int count = 0;
    for (const Node* at = node; at && count < 64; at = at->mpParent)
        chain[count++] = at;
    Transform world = chain[count - 1]->mLocal;
    for (int i = count - 2; i >= 0; --i)
        world = world * chain[i]->mLocal;
    return world;
}

void BM_LeavesLazyCache(benchmark::State& state)
{
    Tree tree;
    int frame = 0;
    for (auto _ : state) {
        tree.MoveRoot(frame++);
        float sum = 0.0f;
        for (Node* leaf : tree.leaves)
            sum += leaf->GetGlobalTransform().mTrans.x;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(tree.leaves.size()));
}
BENCHMARK(BM_LeavesLazyCache);

void BM_LeavesRecomputeChain(benchmark::State& state)
{
    Tree tree;
    int frame = 0;
    for (auto _ : state) {
        tree.MoveRoot(frame++);
        float sum = 0.0f;
        for (Node* leaf : tree.leaves)
            sum += ChainWorld(leaf).mTrans.x;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(tree.leaves.size()));
}
BENCHMARK(BM_LeavesRecomputeChain);

// Every node of the tree read, not only the leaves: the cache computes each node once.
void BM_AllNodesLazyCache(benchmark::State& state)
{
    Tree tree;
    int frame = 0;
    for (auto _ : state) {
        tree.MoveRoot(frame++);
        float sum = 0.0f;
        for (Node* node : tree.all)
            sum += node->GetGlobalTransform().mTrans.x;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_AllNodesLazyCache);

void BM_AllNodesRecomputeChain(benchmark::State& state)
{
    Tree tree;
    int frame = 0;
    for (auto _ : state) {
        tree.MoveRoot(frame++);
        float sum = 0.0f;
        for (Node* node : tree.all)
            sum += ChainWorld(node).mTrans.x;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_AllNodesRecomputeChain);

}  // namespace
