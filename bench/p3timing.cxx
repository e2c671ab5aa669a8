/*
 * Times one scene's parse, its instantiation and its first two frames over three rounds, printing
 * a line of milliseconds for each; the scene's build index is the first argument, or 5 without
 * one.
 */
#include "engine/core/log.hpp"
#include "engine/engine.hpp"
#include "engine/scene/scene_file.hpp"
#include "game/startup.hpp"
#include <chrono>
#include <cstdio>
using C = std::chrono::steady_clock;
static double ms(C::time_point a, C::time_point b){return std::chrono::duration<double,std::milli>(b-a).count();}
int main(int argc, char**argv){
  engine::log::setEcho(false);
  auto t0=C::now();
  game::startUp();
  auto t1=C::now();
  engine::EngineOptions o; o.headless=true; o.memoryPrefs=true; o.seed=1;
  engine::Engine eng(o);
  std::string error; eng.scenes().loadBuildList(error);
  int idx = argc>1? atoi(argv[1]):5;
  for(int k=0;k<3;k++){
  eng.scenes().loadScene(0); eng.frame();
  auto a=C::now();
  auto r=engine::parseSceneFile(eng.scenes().scenePath(idx));
  auto b=C::now();
  // Going back to scene 0 falls between b and b2, so its cost is in neither the parse nor the
  // instantiation time.
  eng.scenes().loadScene(0); 
  auto b2=C::now();
  engine::instantiateScene(eng.world(), *r.scene, 99+k);
  auto c=C::now();
  eng.frame();
  auto d=C::now();
  eng.frame();
  auto e=C::now();
  printf("startup %.1f parse %.1f inst %.1f first %.1f second %.2f objects %zu\n", ms(t0,t1), ms(a,b), ms(b2,c), ms(c,d), ms(d,e), eng.world().objectCount());
  }
}
