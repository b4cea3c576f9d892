s
{
{
animmap 2 t0.tga t1.tga t2.tga t3.tga t4.tga t5.tga t6.tga t7.tga t8.tga t9.tga t10.tga t11.tga t12.tga t13.tga t14.tga t15.tga t16.tga t17.tga t18.tga t19.tga t20.tga t21.tga t22.tga t23.tga t24.tga t25.tga t26.tga t27.tga t28.tga t29.tga t30.tga t31.tga t32.tga t33.tga t34.tga t35.tga t36.tga t37.tga t38.tga t39.tga t40.tga t41.tga t42.tga t43.tga t44.tga t45.tga t46.tga t47.tga t48.tga t49.tga t50.tga t51.tga t52.tga t53.tga t54.tga t55.tga t56.tga t57.tga t58.tga t59.tga t60.tga t61.tga t62.tga t63.tga t64.tga t65.tga t66.tga t67.tga t68.tga t69.tga t70.tga t71.tga t72.tga t73.tga t74.tga t75.tga t76.tga t77.tga t78.tga t79.tga t80.tga t81.tga t82.tga t83.tga t84.tga t85.tga t86.tga t87.tga t88.tga t89.tga t90.tga t91.tga t92.tga t93.tga t94.tga t95.tga t96.tga t97.tga t98.tga t99.tga
}
}
