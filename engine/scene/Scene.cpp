#include "engine/scene/Scene.h"

#include "engine/director/Director.h"
#include "engine/scene/Camera2D.h"

namespace engine {

Scene* Scene::create() {
    return createNode<Scene>();
}

Scene::Scene() {
    _camera = new Camera2D();
    _camera->_scene = this;
}

Scene::~Scene() {
    _camera->cleanup();
    _camera->_scene = nullptr;
    _camera->release();
}

bool Scene::init() {
    Director* director = Director::getInstance();
    setContentSize(director->getVisibleSize());
    _camera->setPosition(director->getVisibleOrigin());
    return Node::init();
}

void Scene::onEnter() {
    Node::onEnter();
    // The camera is not a child (it is never drawn) but its actions tick with the scene.
    _camera->onEnter();
}

void Scene::onExit() {
    _camera->onExit();
    Node::onExit();
}

void Scene::cleanup() {
    _camera->cleanup();
    Node::cleanup();
}

} // namespace engine
