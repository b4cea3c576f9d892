s
{
{
animmap 1 a{b{c
tcmod scroll --.- ...
